#include "platform/Graphemes.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace pondril;

namespace {

// What a Backspace at the end leaves of `text`.
std::u16string afterBackspace(const std::u16string& text) {
    return text.substr(0, backspaceStart(text, text.size()));
}

} // namespace

// An emoji goes whole, however many code points it is made of; any other text loses one code
// point, so that a mark typed over a letter can be taken back alone.
TEST(Graphemes, BackspaceTakesAnEmojiWholeAndOtherTextByCodePoint) {
    const struct {
        const char* what;
        std::u16string text;
        std::u16string left;
    } cases[] = {
        {"keycap", u"甲1\uFE0F\u20E3", u"甲"},
        {"keycap without its selector", u"甲#\u20E3", u"甲"},
        {"ZWJ family", u"甲\U0001F468\u200D\U0001F469\u200D\U0001F467", u"甲"},
        {"flag", u"甲\U0001F1E8\U0001F1F3", u"甲"},
        {"two flags", u"\U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5", u"\U0001F1E8\U0001F1F3"},
        {"skin tone", u"甲\U0001F44D\U0001F3FD", u"甲"},
        {"heart with presentation selector", u"甲\u2764\uFE0F", u"甲"},
        {"one emoji outside the BMP", u"甲\U0001F600", u"甲"},
        {"family then keycap",
         u"甲\U0001F468\u200D\U0001F469\u200D\U0001F467"
         u"1\uFE0F\u20E3",
         u"甲\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"a letter with a combining acute", u"cafe\u0301", u"cafe"},
        {"Devanagari with a vowel sign", u"\u0915\u093F", u"\u0915"},
        {"Thai with a tone mark", u"\u0E01\u0E49", u"\u0E01"},
        {"Hangul jamo", u"\u1100\u1161", u"\u1100"},
        {"a CJK character outside the BMP", u"甲\U00020000", u"甲"},
        {"Chinese", u"你好", u"你"},
        {"one letter", u"a", u""},
        {"nothing", u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(afterBackspace(c.text), c.left) << c.what;
}

// The start never lies past the text or after the position asked for, and a position in the
// middle deletes what lies before it.
TEST(Graphemes, BackspaceInsideTheText) {
    const std::u16string text = u"\U0001F468\u200D\U0001F469 甲";
    EXPECT_EQ(backspaceStart(text, 100), text.size() - 1);
    EXPECT_EQ(backspaceStart(text, 5), 0u); // after the joined pair
    EXPECT_EQ(backspaceStart(text, 6), 5u); // after the space
}
