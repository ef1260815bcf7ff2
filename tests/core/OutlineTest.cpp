/*
 * Checks markdownOutline, which writes each node as a "- " line in pre-order, indented two spaces
 * per depth. Texts are written unescaped, folded branches are written out, and notes and revisit
 * marks are left out. node() builds a thought with children and a folded flag.
 */
#include "export/Outline.hpp"

#include <gtest/gtest.h>

using namespace pondril;

namespace {

Thought node(std::string text, Forest children = {}, bool folded = false) {
    Thought t(std::move(text));
    t.children = std::move(children);
    t.folded = folded;
    return t;
}

} // namespace

TEST(Outline, IndentsEachDepthByTwoSpacesInPreOrder) {
    Forest map{node("A", {node("B", {node("C")}), node("D")}), node("E")};
    // C sits at depth 2, so its line starts with four spaces.
    EXPECT_EQ(markdownOutline(map), "- A\n  - B\n    - C\n  - D\n- E\n");
}

TEST(Outline, WritesTextsAsTheyAreAndKeepsFoldedBranches) {
    Thought noted = node("有备注");
    noted.note = "不写出";
    noted.revisit = true;
    struct Case {
        const char* what;
        Forest map;
        std::string expected;
    };
    // A line break in a text is written as is, so "二" starts its own line with no dash or indent.
    // An empty map gives "".
    const std::vector<Case> cases = {
        {"empty map", {}, ""},
        {"empty text", {node("")}, "- \n"},
        {"folded branch", {node("F", {node("hidden")}, true)}, "- F\n  - hidden\n"},
        {"markdown and spaces unescaped", {node("  *x* # [y] ")}, "-   *x* # [y] \n"},
        {"line break inside a text", {node("一\n二", {node("三")})}, "- 一\n二\n  - 三\n"},
        {"notes and marks left out", {noted}, "- 有备注\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markdownOutline(c.map), c.expected) << c.what;
}
