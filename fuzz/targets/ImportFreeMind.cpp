// Seeds: tests/fixtures/import
// Dictionary: fuzz/xml.dict
// A FreeMind-style file (any name not ending in .xmind) imported into a fresh attachments folder.
#include "ImportCheck.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pondril::fuzz::Scratch scratch;
    pondril::fuzz::importAndCheck(scratch, "map.mm", pondril::fuzz::bytes(data, size));
    return 0;
}
