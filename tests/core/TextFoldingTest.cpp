#include "platform/TextFolding.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <gtest/gtest.h>

using namespace pondril;

namespace {

std::string utf8(UChar32 c) {
    char bytes[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    return std::string(bytes, static_cast<std::size_t>(length));
}

// ICU's general path, which the quick paths for ASCII and Chinese text must agree with.
std::string referenceCaseless(const std::string& text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed = icu::Normalizer2::getNFCInstance(status)->normalize(s, status);
    std::string out;
    return composed.toUTF8String(out);
}

std::string referenceLower(const std::string& text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    s.toLower(icu::Locale::getRoot());
    std::string out;
    return s.toUTF8String(out);
}

// The caseless form as caselessView gives it, its ASCII capitals made small where it says so.
std::string viewedForm(const std::string& text, std::string& buffer) {
    const CaselessText form = caselessView(text, buffer);
    std::string out(form.text);
    if (form.asciiCapitals)
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

} // namespace

TEST(TextFolding, EveryCharacterFoldsAndLowerCasesAsIcuDoes) {
    // Each character between ASCII neighbours, so that composition with them and the final
    // sigma rule are exercised too.
    for (UChar32 c = 1; c < 0x11000; ++c) {
        if (U_IS_SURROGATE(c))
            continue;
        std::string text = "Ab" + utf8(c) + "Z" + utf8(c);
        ASSERT_EQ(caselessForm(text), referenceCaseless(text)) << "U+" << std::hex << c;
        ASSERT_EQ(lowerCased(text), referenceLower(text)) << "U+" << std::hex << c;
    }
}

TEST(TextFolding, LongMixedTextsFoldAsIcuDoesWhereverTheirCharactersFall) {
    // Chinese and Latin text read sixteen bytes at a time: each piece is put at every offset
    // across a block's end, and the text given to caselessView as well.
    const std::string pieces[] = {"灵感", "PLAN",         "\u4DC0", "\u9FFF", "\u3000",
                                  "é",    "e\u0301",      "\u212A", "ß",      "Σ",
                                  "😀",    "\uAC00\u11A8", "\uF900"};
    std::string buffer;
    for (const std::string& piece : pieces)
        for (std::size_t offset = 0; offset < 20; ++offset) {
            std::string text = std::string(offset, 'a') + "念头" + piece + "Idea 计划" + piece;
            ASSERT_EQ(caselessForm(text), referenceCaseless(text)) << text;
            ASSERT_EQ(viewedForm(text, buffer), referenceCaseless(text)) << text;
            ASSERT_EQ(lowerCased(text), referenceLower(text)) << text;
        }
}

TEST(TextFolding, ATextCutInsideACharacterIsNeverTakenAsItIs) {
    // Every cut of Chinese and Latin text, short and long, across the sixteen-byte blocks.
    const std::string whole = "念头 Idea 计划灵感 PLAN 念头计划 review 灵感念头目标 plan";
    std::string buffer;
    for (std::size_t from = 0; from < 4; ++from)
        for (std::size_t size = 1; from + size <= whole.size(); ++size) {
            const std::string text = whole.substr(from, size);
            std::string readBack;
            const bool wellFormed =
                icu::UnicodeString::fromUTF8(text).toUTF8String(readBack) == text;
            const CaselessText form = caselessView(text, buffer);
            EXPECT_EQ(form.text.data() == text.data(), wellFormed) << from << " " << size;
            if (wellFormed) {
                EXPECT_EQ(viewedForm(text, buffer), referenceCaseless(text));
            }
        }
}

TEST(TextFolding, FoldingIsFullAndComposesButKeepsAccentsAndWidths) {
    struct Case {
        const char* text;
        const char* caseless;
    };
    const Case cases[] = {
        {"Straße", "strasse"},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
        {"\u212Aelvin", "kelvin"}, // the Kelvin sign folds to a plain k
        {"Cafe\u0301", "caf\u00E9"},
        {"café", "café"},
        {"ＡＢＣ", "ａｂｃ"},
        {"學習 学习", "學習 学习"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(caselessForm(c.text), c.caseless) << c.text;
    EXPECT_EQ(lowerCased("ΟΔΟΣ Straße İ"), "οδος straße i\u0307");
}

TEST(TextFolding, TrimsUnicodeWhiteSpaceOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"  plan \n", "plan"}, {"\u3000念头\u3000", "念头"}, {"\t\r\n\u00A0\u2028", ""}, {"", ""},
        {"a b", "a b"},        {"\u200Bx", "\u200Bx"}, // a zero-width space is no white space
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimmedWhitespace(c.text), c.trimmed) << c.text;
}

TEST(TextFolding, LetterMarkOrNumber) {
    for (const char* yes : {"a", "念", "3", "\u0301", "-x-", "Ⅻ"})
        EXPECT_TRUE(hasLetterMarkOrNumber(yes)) << yes;
    for (const char* no : {"", "...", "，。", "😀", "+-*", " \n"})
        EXPECT_FALSE(hasLetterMarkOrNumber(no)) << no;
}
