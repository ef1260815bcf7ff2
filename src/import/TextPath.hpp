#pragma once

#include "model/Utf8.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pondril {

// Small text and path functions for the references found in outside map files. Paths here are
// "/"-separated texts (archive entry names, decoded references), not file-system paths.

// "%XX" escapes decoded as UTF-8; nothing when an escape is malformed or the result is not
// valid UTF-8. "+" stays as it is.
std::optional<std::string> percentDecoded(std::string_view text);

// The last "/"-separated component, trailing slashes ignored ("a/b/" gives "b", "/" gives "/").
std::string lastPathComponent(std::string_view path);
// The part of a file name after its last "."; empty when there is none or when the only dot
// starts the name (".profile").
std::string pathExtension(std::string_view fileName);
// The file name without its extension and the dot before it.
std::string deletingPathExtension(std::string_view fileName);

// ASCII lower case; the extensions compared against are plain ASCII.
std::string asciiLower(std::string_view text);

} // namespace pondril
