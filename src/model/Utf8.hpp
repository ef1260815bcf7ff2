#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pondril {

// Length of the valid UTF-8 sequence at `i`, or the negated length of the maximal invalid part
// there (at least one byte), as the Unicode recommendation for U+FFFD counts it. Inline: the
// JSON writer asks it for every character that is not ASCII.
inline int utf8SequenceAt(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) {
        return static_cast<unsigned char>(s[k]);
    };
    unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= s.size())
            return -k;
        unsigned char c = byte(i + k);
        bool ok = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!ok)
            return -k;
    }
    return length;
}

// The text after a UTF-8 byte-order mark, which editors on some systems write at the start of a
// file; text without one is returned as it is.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.substr(0, mark.size()) == mark ? text.substr(mark.size()) : text;
}

// The text with every invalid UTF-8 sequence replaced by U+FFFD, one per maximal invalid part.
std::string replacingInvalidUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

} // namespace pondril
