/*
 * Finds where a Backspace starts to delete in UTF-16 text. backspaceStart asks clusterStart for
 * the start of the grapheme cluster before the caret, found with a root-locale ICU character
 * iterator. When any code point of that cluster is an emoji part, the whole cluster goes;
 * otherwise only the previous code point goes, and previousCodePoint keeps a surrogate pair
 * together.
 */
#include "platform/Graphemes.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

namespace pondril {

namespace {

bool emojiPart(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) ||
           u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR) ||
           u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER) || c == 0x20E3 /* keycap */ ||
           c == 0xFE0F /* emoji presentation */;
}

std::size_t previousCodePoint(std::u16string_view text, std::size_t end) {
    if (end >= 2 && U16_IS_TRAIL(text[end - 1]) && U16_IS_LEAD(text[end - 2]))
        return end - 2;
    return end - 1;
}

// The start of the grapheme cluster that ends at or holds `end - 1`.
std::size_t clusterStart(std::u16string_view text, std::size_t end) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the result is the code point before end, the same as for a cluster with
    // no emoji part.
    if (U_FAILURE(status) || !clusters)
        return previousCodePoint(text, end);
    const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
    clusters->setText(alias);
    const int32_t start = clusters->preceding(static_cast<int32_t>(end));
    return start == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(start);
}

} // namespace

std::size_t backspaceStart(std::u16string_view text, std::size_t end) {
    end = std::min(end, text.size());
    if (end == 0)
        return 0;
    const std::size_t start = clusterStart(text, end);
    // The scan stops at end, so a cluster running past the caret is checked only up to it.
    for (std::size_t i = start; i < end;) {
        UChar32 c;
        U16_NEXT(text.data(), i, end, c);
        if (emojiPart(c))
            return start;
    }
    return previousCodePoint(text, end);
}

} // namespace pondril
