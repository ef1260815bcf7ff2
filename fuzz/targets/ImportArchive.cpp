// Seeds: tests/fixtures/archives
// Dictionary: fuzz/xmind.dict
// An XMind archive imported into a fresh attachments folder.
//
// Changing an entry's bytes inside an archive breaks its checksum, so most plain mutations
// only reach the reader's error paths. The mutator here mostly unpacks the archive, changes
// one entry (its bytes, its name, or adds or drops one) and packs it again, so that the
// sheets, topics and references inside are fuzzed too; now and then it changes the raw bytes.
#include "ImportCheck.hpp"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <zip.h>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

struct Source {
    zip_source_t* source;
    ~Source() { zip_source_free(source); }
};

std::string entryBytes(zip_t* z, zip_uint64_t index, std::size_t most) {
    zip_file_t* file = zip_fopen_index(z, index, 0);
    if (!file)
        return {};
    std::string out(most, '\0');
    zip_int64_t n = zip_fread(file, out.data(), most);
    zip_fclose(file);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Hands `bytes` to libzip, which frees them after writing.
zip_source_t* sourceOf(zip_t* z, const std::string& bytes) {
    void* copy = std::malloc(bytes.size() + 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* s = zip_source_buffer(z, copy, bytes.size(), 1);
    if (!s)
        std::free(copy);
    return s;
}

const char* const names[] = {
    "content.json", "content.xml", "resources/a.png", "attachments/b.PDF", "../up.png",
    "/abs.jpg",     "dir/"};

std::optional<std::string> mutateEntry(const std::uint8_t* data, std::size_t size,
                                       std::size_t maxSize, std::minstd_rand& random) {
    // The buffer source owns a copy: libzip may free its first buffer once the new one is in.
    void* copy = std::malloc(size + 1);
    std::memcpy(copy, data, size);
    zip_error_t error;
    zip_error_init(&error);
    Source buffer{zip_source_buffer_create(copy, size, 1, &error)};
    zip_error_fini(&error);
    if (!buffer.source) {
        std::free(copy);
        return std::nullopt;
    }
    zip_t* z = zip_open_from_source(buffer.source, 0, nullptr);
    if (!z)
        return std::nullopt;
    zip_source_keep(buffer.source); // the archive's writes land in it; read back below
    zip_int64_t count = zip_get_num_entries(z, 0);
    bool ok = true;
    unsigned action = random() % 8;
    if (count == 0 || action == 0) {
        std::string bytes(64, 'x');
        bytes.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(bytes.data()),
                                      1 + random() % 32, bytes.size()));
        const char* name = names[random() % std::size(names)];
        ok = zip_file_add(z, name, sourceOf(z, bytes), ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) >= 0;
    } else {
        auto index = static_cast<zip_uint64_t>(random() % count);
        if (action == 1) {
            ok = zip_delete(z, index) == 0;
        } else if (action == 2) {
            ok = zip_file_rename(z, index, names[random() % std::size(names)], ZIP_FL_ENC_UTF_8) ==
                 0;
        } else {
            std::string bytes = entryBytes(z, index, maxSize);
            std::size_t length = bytes.size();
            bytes.resize(std::max(length, std::min(maxSize, length * 2 + 64)));
            bytes.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(bytes.data()), length,
                                          bytes.size()));
            ok = zip_file_replace(z, index, sourceOf(z, bytes), 0) == 0 &&
                 zip_set_file_compression(z, index, ZIP_CM_STORE, 0) == 0;
        }
    }
    if (!ok || zip_close(z) != 0) {
        zip_discard(z);
        return std::nullopt;
    }
    if (zip_source_open(buffer.source) != 0)
        return std::nullopt;
    std::string out(maxSize + 1, '\0');
    zip_int64_t n = zip_source_read(buffer.source, out.data(), out.size());
    zip_source_close(buffer.source);
    if (n <= 0 || static_cast<std::size_t>(n) > maxSize)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned seed) {
    std::minstd_rand random(seed);
    if (random() % 4 != 0)
        if (auto archive = mutateEntry(data, size, maxSize, random)) {
            std::memcpy(data, archive->data(), archive->size());
            return archive->size();
        }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static pondril::fuzz::Scratch scratch;
    pondril::fuzz::importAndCheck(scratch, "map.xmind", pondril::fuzz::bytes(data, size));
    return 0;
}
