#include "import/Zip.hpp"

#include "model/Error.hpp"

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace pondril {

namespace {

Error tooLarge() {
    return Error::pondril(41, "文件过大，无法安全导入。");
}
Error unreadable() {
    return Error::pondril(42, "无法读取 XMind 文件，可能已加密或损坏。");
}

constexpr std::size_t zipReadChunk = 65'536;

struct FileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string listingOf(zip_t* z) {
    std::string out;
    zip_int64_t entries = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (!name)
            throw unreadable();
        std::size_t length = std::strlen(name);
        if (out.size() + length + 1 > zipReadLimit)
            throw tooLarge();
        out.append(name, length);
        out.push_back('\n');
    }
    return out;
}

std::string entryOf(zip_t* z, const std::string& name, std::size_t& inflated, char* buffer,
                    std::size_t spare) {
    if (name.find('\0') != std::string::npos)
        throw unreadable(); // no entry name holds one; libzip would cut the name there
    zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
    if (index < 0)
        throw unreadable();
    auto at = static_cast<zip_uint64_t>(index);
    std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(z, at, 0));
    if (!file)
        throw unreadable(); // encrypted, or a compression method libzip lacks
    std::string out;
    // The claimed size is only a hint for the first allocation, never more than the limit.
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(z, at, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE))
        out.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(info.size, zipReadLimit)) +
                    spare);
    for (;;) {
        zip_int64_t n = zip_fread(file.get(), buffer, zipReadChunk);
        if (n < 0)
            throw unreadable(); // damaged data, wrong checksum
        if (n == 0)
            break;
        auto got = static_cast<std::size_t>(n);
        inflated += got;
        if (out.size() + got > zipReadLimit)
            throw tooLarge();
        if (out.size() + got + spare > out.capacity())
            out.reserve(std::min(std::max(out.capacity() * 2, out.size() + got), zipReadLimit) +
                        spare);
        out.append(buffer, got);
    }
    return out;
}

} // namespace

void ZipArchive::Close::operator()(zip* z) const {
    zip_discard(z);
}

ZipArchive::ZipArchive(const std::filesystem::path& archive) {
    // libzip takes an empty file for an empty archive; it holds no zip structure at all.
    struct stat info {};
    if (::stat(archive.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        throw unreadable();
    int error = 0;
    zip_.reset(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!zip_)
        throw unreadable();
}

ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

std::string ZipArchive::listing() {
    return listingOf(zip_.get());
}

std::string ZipArchive::entry(const std::string& name, std::size_t spare) {
    // One buffer for all reads, left uninitialised: filling 64 KiB with zeros for each of
    // thousands of small pictures cost more than inflating them.
    if (!buffer_)
        buffer_ = std::make_unique_for_overwrite<char[]>(zipReadChunk);
    return entryOf(zip_.get(), name, inflated_, buffer_.get(), spare);
}

std::string zipRead(const std::filesystem::path& archive, const std::optional<std::string>& entry) {
    ZipArchive zip(archive);
    return entry ? zip.entry(*entry) : zip.listing();
}

} // namespace pondril
