// Seeds: tests/fixtures/archives
// Dictionary: fuzz/zip.dict
// An archive on disk, opened once as an import does: its listing, then the listed entries read
// by name.
#include "FuzzCheck.hpp"
#include "Scratch.hpp"
#include "import/Zip.hpp"

namespace {

// Error 41 (too large) and 42 (no readable archive or entry) are the reader's only errors.
bool expected(const pondril::Error& error) {
    return error.domain() == "pondril" && (error.code() == 41 || error.code() == 42);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pondril;
    static fuzz::Scratch scratch;
    std::filesystem::path archive = scratch.put("map.xmind", fuzz::bytes(data, size));
    std::optional<ZipArchive> zip;
    std::string listing;
    try {
        zip.emplace(archive);
        listing = zip->listing();
    } catch (const Error& error) {
        if (!expected(error))
            fuzz::broken("the listing failed with another error");
        return 0;
    }
    if (!listing.empty() && listing.back() != '\n')
        fuzz::broken("a listing that does not end a line");
    std::size_t start = 0;
    for (int read = 0; read < 64 && start < listing.size(); ++read) {
        std::size_t end = listing.find('\n', start);
        std::string name = listing.substr(start, end - start);
        start = end + 1;
        try {
            if (zip->entry(name).size() > zipReadLimit)
                fuzz::broken("an entry beyond the limit");
        } catch (const Error& error) {
            if (!expected(error))
                fuzz::broken("an entry failed with another error");
        }
    }
    scratch.expectNothingOutsideTheBox();
    if (fuzz::namesIn(scratch.box()) != std::vector<std::string>{"map.xmind"})
        fuzz::broken("reading wrote a file beside the archive");
    return 0;
}
