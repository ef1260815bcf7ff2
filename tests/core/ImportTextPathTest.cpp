/*
 * Checks the text helpers used when importing paths. percentDecoded gives nullopt unless every
 * escape has two hex digits and the decoded bytes are valid UTF-8. replacingInvalidUtf8 swaps each
 * maximal invalid part for U+FFFD. The path helpers split a last component into a stem and an
 * extension.
 */
#include "import/TextPath.hpp"

#include <gtest/gtest.h>

using namespace pondril;

TEST(ImportTextPath, PercentDecodingFailsOnBadEscapesAndBadUtf8) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"a%20b", "a b"},
        {"%E5%9B%BE.png", "图.png"},
        {"%e5%9b%be", "图"},
        {"a+b", "a+b"},
        {"100%", std::nullopt},
        {"%4", std::nullopt},
        {"%G0", std::nullopt},
        {"%FF", std::nullopt},       // not UTF-8
        {"%C0%AF", std::nullopt},    // overlong "/"
        {"%ED%A0%80", std::nullopt}, // a surrogate
        {"", ""},
    };
    // Each failure prints its input. The "a+b" case shows that a plus sign is kept and never
    // turned into a space.
    for (const auto& c : cases)
        EXPECT_EQ(percentDecoded(c.in), c.out) << c.in;
}

TEST(ImportTextPath, InvalidUtf8IsReplacedPartByPart) {
    EXPECT_EQ(replacingInvalidUtf8("ok 图"), "ok 图");
    EXPECT_EQ(replacingInvalidUtf8("a\xFF"
                                   "b"),
              "a\uFFFDb");
    // A truncated three-byte sequence is one maximal part; a stray continuation byte is one.
    EXPECT_EQ(replacingInvalidUtf8("\xE5\x9B"
                                   "x\x80"),
              "\uFFFDx\uFFFD");
    // F5 can never start a UTF-8 sequence, so it and the continuation byte after it are two parts,
    // each replaced.
    EXPECT_EQ(replacingInvalidUtf8("\xF5\x80"), "\uFFFD\uFFFD");
}

TEST(ImportTextPath, PathComponentsAndExtensions) {
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* stem;
    } cases[] = {
        {"resources/a.png", "a.png", "png", "a"},
        {"a/b.tar.GZ", "b.tar.GZ", "GZ", "b.tar"},
        {"dir/", "dir", "", "dir"},
        {"noext", "noext", "", "noext"},
        {".hidden", ".hidden", "", ".hidden"},
        {"trailing.", "trailing.", "", "trailing"},
        {"../../evil.sh", "evil.sh", "sh", "evil"},
        {"/", "/", "", "/"},
    };
    // Extension and stem are taken from the last component only, so "../../evil.sh" gives "evil".
    // A lone leading dot is no extension, and a trailing dot gives an empty extension but is still
    // dropped from the stem.
    for (const auto& c : cases) {
        std::string last = lastPathComponent(c.path);
        EXPECT_EQ(last, c.last) << c.path;
        EXPECT_EQ(pathExtension(last), c.extension) << c.path;
        EXPECT_EQ(deletingPathExtension(last), c.stem) << c.path;
    }
}
