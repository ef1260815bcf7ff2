#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pondril {

// Length of the valid UTF-8 sequence at `i`, or the negated length of the maximal invalid part
// there (at least one byte), as the Unicode recommendation for U+FFFD counts it.
int utf8SequenceAt(std::string_view s, std::size_t i);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, one per maximal invalid part.
std::string replacingInvalidUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

} // namespace pondril
