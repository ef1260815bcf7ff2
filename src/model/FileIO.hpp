#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pondril {

// Replaces `target` with `bytes` so that a reader only ever sees the old or the new content:
// the bytes go to a hidden temporary file in the same folder, which is flushed to disk and
// renamed over the target, and the folder itself is flushed. On failure the old file is left
// untouched, the temporary file is removed and an Error with the system's message is thrown.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Copies `from` to `to` the same way: `to` only ever appears whole.
void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

// The whole content of a file; throws an Error with the system's message.
std::string readWholeFile(const std::filesystem::path& file);

// Whether anything stands at `path`, a symbolic link too, resolvable or not. Only a missing
// entry (ENOENT, or ENOTDIR: a component is a plain file, so nothing can be there) counts as
// absent; any other failure to look, such as a folder without search permission, a loop of links
// or an I/O error, throws an Error with the system's message, so that a caller never takes a
// place it cannot see into for an empty one.
bool entryExists(const std::filesystem::path& path);

// Creates a folder and its missing parents; an existing folder is no error.
void createFolders(const std::filesystem::path& folder);

} // namespace pondril
