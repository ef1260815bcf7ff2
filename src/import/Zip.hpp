#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct zip;

namespace pondril {

// Most bytes one listing or one entry may give.
inline constexpr std::size_t zipReadLimit = 104'857'600;

// A zip archive read in-process and kept open for any number of reads. Throws error 41 past
// `zipReadLimit` bytes and error 42 for a file that is no readable, unencrypted archive or
// lacks the entry. Opening an archive reads its whole directory, so one import opens it once:
// opening it again for each entry made an archive of a few thousand pictures take minutes.
class ZipArchive {
public:
    explicit ZipArchive(const std::filesystem::path& archive);
    ~ZipArchive();
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;

    // The names of all entries, each followed by "\n".
    std::string listing();
    // The uncompressed bytes of the entry of exactly that name (no patterns), read in chunks
    // whatever size the archive claims. The string has room for `spare` bytes more than it holds,
    // so a parser that reads past the end (simdjson's padding) can take it as it is.
    std::string entry(const std::string& name, std::size_t spare = 0);
    // The bytes all entry reads so far have inflated, those that failed included.
    std::size_t inflatedBytes() const { return inflated_; }

private:
    struct Close {
        void operator()(zip* z) const;
    };
    std::unique_ptr<zip, Close> zip_;
    std::unique_ptr<char[]> buffer_; // where entries are inflated, chunk by chunk
    std::size_t inflated_ = 0;
};

// One read of an archive: without an entry name its listing, with one that entry.
std::string zipRead(const std::filesystem::path& archive,
                    const std::optional<std::string>& entry = std::nullopt);

} // namespace pondril
