#pragma once

#include "model/Library.hpp"

#include <string>
#include <string_view>

namespace pondril {

// The stored JSON form of the model. Encoding never fails; decoding fails the whole document
// with an Error carrying a readable description of the first fault found.
std::string encodeLibrary(const Library& library);
// The same document, written straight from the records held in memory without copying them.
std::string encodeLibrary(const std::vector<Record>& records, const Uuid& active);
std::string encodeRecord(const Record& record);
std::string encodeThoughts(const Forest& thoughts);

Library decodeLibrary(std::string_view json);
Record decodeRecord(std::string_view json);
Forest decodeThoughts(std::string_view json);
Notebook decodeNotebook(std::string_view json);

// Deepest node nesting a document may hold; deeper documents fail with a clear error.
inline constexpr int maxNodeDepth = 2500;

// Whether a forest nests deeper than maxNodeDepth. Encoding writes such a forest all the same,
// but no decoder reads it back, so it must not be stored.
bool nestsTooDeep(const Forest& roots);

} // namespace pondril
