#pragma once

#include "model/Library.hpp"

#include <string>
#include <string_view>

namespace pondril {

// The stored JSON form of the model. Encoding never fails; decoding fails the whole document
// with an Error carrying a readable description of the first fault found.
std::string encodeLibrary(const Library& library);
// The encoded roots of records, kept while the nodes stay unchanged.
using EncodedRoots = SharedListMemo<Thought, std::string>;
// The same document, written straight from the records held in memory without copying them.
// With `encoded`, the nodes of a record are encoded only when they changed since the last call
// with it (it then keeps the records of this call only); one thread at a time may use it.
std::string encodeLibrary(const std::vector<Record>& records, const Uuid& active,
                          EncodedRoots* encoded = nullptr);
std::string encodeRecord(const Record& record);
std::string encodeThoughts(const Forest& thoughts);

Library decodeLibrary(std::string_view json);
Record decodeRecord(std::string_view json);
Forest decodeThoughts(std::string_view json);
Notebook decodeNotebook(std::string_view json);

// Deepest node nesting a document may hold; deeper documents fail with a clear error.
inline constexpr int maxNodeDepth = 2500;
// Deepest nesting of arrays and objects a document may hold, counting the outermost value; an
// empty one may stand one level below. A node takes two levels (its object and its list of
// children); the rest is room for what holds them.
inline constexpr int maxJsonNesting = 2 * maxNodeDepth + 15;

// Whether a forest nests deeper than maxNodeDepth. Encoding writes such a forest all the same,
// but no decoder reads it back, so it must not be stored.
bool nestsTooDeep(const Forest& roots);

} // namespace pondril
