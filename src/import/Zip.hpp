#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace pondril {

// Most bytes one listing or one entry may give.
inline constexpr std::size_t zipReadLimit = 104'857'600;

// Reads a zip archive in-process. Without an entry name: the names of all entries, each
// followed by "\n". With one: the uncompressed bytes of the entry of exactly that name (no
// patterns), read in chunks whatever sizes the archive claims. Throws error 41 past
// `zipReadLimit` bytes and error 42 for a file that is no readable, unencrypted archive or
// lacks the entry.
std::string zipRead(const std::filesystem::path& archive,
                    const std::optional<std::string>& entry = std::nullopt);

} // namespace pondril
