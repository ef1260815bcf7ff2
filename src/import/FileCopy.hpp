#pragma once

#include <filesystem>

namespace pondril {

// Copies `from` to `to` so that `to` only ever appears whole: the bytes go to a hidden
// temporary file beside it, which is flushed and renamed into place. On failure the
// temporary file is removed and an Error with the system's message is thrown.
void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace pondril
