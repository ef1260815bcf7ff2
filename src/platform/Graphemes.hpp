#pragma once

#include <cstddef>
#include <string_view>

// Where a Backspace at the end of some text starts to delete, by ICU's grapheme clusters. No
// Qt: the field editors give their line as UTF-16.
namespace pondril {

// The start of what a Backspace deletes before `end` in `text` (UTF-16 offsets): an emoji's
// whole cluster (a keycap, a sequence joined by ZWJ, a flag, a skin tone, a presentation
// selector), as the platform's fields delete it; else only the code point before `end`, so
// that a combining mark of another script goes alone and the letter under it stays. 0 when
// `end` is 0.
std::size_t backspaceStart(std::u16string_view text, std::size_t end);

} // namespace pondril
