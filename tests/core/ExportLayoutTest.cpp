/*
 * Checks ExportLayout, which turns a forest of thoughts into card rectangles, parent-to-child
 * links and a total size, measuring each card's text through an injected function. It also checks
 * exportPixelSize, which doubles that size into pixels or throws an Error with code 1. The
 * expected numbers follow from a 32 margin on every side, cards 240 wide and at least 48 high,
 * columns 286 apart, 22 between sibling subtrees and 30 between root trees.
 */
#include "export/ExportLayout.hpp"
#include "model/Error.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace pondril;

namespace {

// Measures like a font whose lines are 16 high, unless a text is given its own height.
struct FakeMeasure {
    // Heights given per text; any other text measures 16.
    std::map<std::string, double> heights;
    std::vector<std::string> measured;

    // The returned function holds this by pointer, so the FakeMeasure must outlive every call made
    // through it. Each call appends its text to measured, in call order.
    ExportTextMeasure function() {
        return [this](const std::string& text) {
            measured.push_back(text);
            auto it = heights.find(text);
            return it != heights.end() ? it->second : 16.0;
        };
    }
};

ExportLayout layOut(const Forest& roots, FakeMeasure& measure) {
    return ExportLayout(roots, measure.function());
}

ExportLayout layOut(const Forest& roots) {
    FakeMeasure measure;
    return layOut(roots, measure);
}

std::vector<Rect> rects(const ExportLayout& layout) {
    std::vector<Rect> out;
    for (const ExportCard& card : layout.cards)
        out.push_back(card.rect);
    return out;
}

Thought withChildren(std::string text, Forest children) {
    Thought t(std::move(text));
    t.children = std::move(children);
    return t;
}

// A chain of single children whose deepest card is at `depth`.
Thought chain(int depth) {
    // Wraps the leaf depth times, so chain(0) is one card and chain(40) spans 41 columns.
    Thought t("leaf");
    for (int d = depth; d > 0; --d)
        t = withChildren("link", {t});
    return t;
}

// Runs action and returns the code of the Error it throws, after checking the refusal text, or 0
// when nothing is thrown.
int refusalCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "这张图太大，请选择一个分支再导出，以保证文字清晰。");
        return error.code();
    }
    return 0;
}

} // namespace

TEST(ExportLayout, WorkedExamples) {
    ExportLayout empty = layOut({});
    EXPECT_TRUE(empty.cards.empty());
    EXPECT_TRUE(empty.links.empty());
    EXPECT_EQ(empty.size, (ExportSize{304, 112}));

    ExportLayout single = layOut({Thought("one")});
    EXPECT_EQ(rects(single), (std::vector<Rect>{{32, 32, 240, 48}}));
    EXPECT_EQ(single.size, (ExportSize{304, 112}));

    ExportLayout family = layOut({withChildren("root", {Thought("a"), Thought("b")})});
    // The two children stack 48 + 22 + 48 = 118 high, so the root sits at 32 + (118 - 48) / 2 =
    // 67. The picture is 32 + 118 + 32 = 182 high and 32 + 286 + 240 + 32 = 590 wide.
    EXPECT_EQ(rects(family),
              (std::vector<Rect>{{32, 67, 240, 48}, {318, 32, 240, 48}, {318, 102, 240, 48}}));
    ASSERT_EQ(family.links.size(), 2u);
    // A link runs from the middle of the parent's right edge, at 272 = 32 + 240 and 91 = 67 + 24,
    // to the middle of the child's left edge.
    EXPECT_EQ(family.links[0].start, (Point{272, 91}));
    EXPECT_EQ(family.links[0].end, (Point{318, 56}));
    EXPECT_EQ(family.links[1].start, (Point{272, 91}));
    EXPECT_EQ(family.links[1].end, (Point{318, 126}));
    EXPECT_EQ(family.size, (ExportSize{590, 182}));
    EXPECT_TRUE(family.cards[0].root);
    EXPECT_FALSE(family.cards[1].root);
    EXPECT_EQ(family.cards[2].text, "b");
}

TEST(ExportLayout, CardsTakeTheirTextHeightAndEmptyTextsAreNamed) {
    FakeMeasure measure;
    measure.heights = {{"tall", 20.2}, {"exact", 20}, {"long", 61.5}};
    ExportLayout layout =
        layOut({Thought("tall"), Thought("exact"), Thought(""), Thought("long")}, measure);
    ASSERT_EQ(layout.cards.size(), 4u);
    // These heights fit max(48, ceil(text height) + 28): 20.2 gives 49, 20 gives 48, 61.5 gives
    // 90, and the default 16 stays at 48.
    EXPECT_EQ(layout.cards[0].rect.height, 49);
    EXPECT_EQ(layout.cards[1].rect.height, 48);
    EXPECT_EQ(layout.cards[2].text, "未命名念头");
    EXPECT_EQ(layout.cards[3].rect.height, 90);
    EXPECT_EQ(measure.measured, (std::vector<std::string>{"tall", "exact", "未命名念头", "long"}));
    // Trees stand 30 apart; the last one ends 32 above the bottom.
    EXPECT_EQ(layout.cards[1].rect.y, 32 + 49 + 30);
    EXPECT_TRUE(layout.cards[3].root);
    // Three gaps of 30 plus the 32 bottom margin make 4 * 30 + 2.
    EXPECT_EQ(layout.size.height, 32 + 49 + 48 + 48 + 90 + 4 * 30 + 2);
}

TEST(ExportLayout, FoldedNodeIsOneCardAndHidesItsBranch) {
    FakeMeasure measure;
    Thought folded = withChildren("folded", {Thought("hidden"), Thought("also hidden")});
    folded.folded = true;
    ExportLayout layout = layOut({withChildren("root", {folded, Thought("open")})}, measure);
    ASSERT_EQ(layout.cards.size(), 3u);
    EXPECT_EQ(layout.links.size(), 2u);
    EXPECT_EQ(rects(layout),
              (std::vector<Rect>{{32, 67, 240, 48}, {318, 32, 240, 48}, {318, 102, 240, 48}}));
    // The folded node's children are never measured.
    EXPECT_EQ(measure.measured, (std::vector<std::string>{"root", "folded", "open"}));
}

TEST(ExportLayout, ParentsAndChildrenAreCentredOnEachOther) {
    FakeMeasure measure;
    measure.heights = {{"tall", 100}};
    // A card taller than its children's stack: the stack is centred against it.
    ExportLayout tall = layOut({withChildren("tall", {Thought("a"), Thought("b")})}, measure);
    EXPECT_EQ(rects(tall),
              (std::vector<Rect>{{32, 32, 240, 128}, {318, 37, 240, 48}, {318, 107, 240, 48}}));
    EXPECT_EQ(tall.links[0].start, (Point{272, 96}));

    // Three children with a grandchild stack: the parent is centred against its children.
    ExportLayout wide = layOut({withChildren(
        "p", {Thought("a"), withChildren("b", {Thought("x"), Thought("y")}), Thought("c")})});
    // Subtrees 48, 118, 48 with two gaps: 258 high.
    EXPECT_EQ(rects(wide), (std::vector<Rect>{{32, 32 + 105, 240, 48},
                                              {318, 32, 240, 48},
                                              {318, 102 + 35, 240, 48},
                                              {604, 102, 240, 48},
                                              {604, 172, 240, 48},
                                              {318, 242, 240, 48}}));
    // Links are listed depth first: links[2] goes from b to x, starting at b's right edge, 318 +
    // 240 = 558, and at its middle, 137 + 24 = 161.
    EXPECT_EQ(wide.links[2].start, (Point{558, 161}));
    EXPECT_EQ(wide.size, (ExportSize{876, 32 + 258 + 32}));
}

TEST(ExportLayout, PixelLimitsOfTheDoubleSizePicture) {
    ExportLayout deepest = layOut({chain(40)});
    // Forty steps of 286 plus the last card give 11744, which doubles to 23488 pixels. chain(41)
    // would double to 24060; it lays out, but pixelSize refuses it.
    EXPECT_EQ(deepest.size.width, 32 + 40 * 286 + 240 + 32);
    ExportPixelSize pixels = deepest.pixelSize();
    EXPECT_EQ(pixels.width, 23488);
    EXPECT_EQ(pixels.height, 224);
    EXPECT_EQ(refusalCode([&] { layOut({chain(41)}).pixelSize(); }), 1);

    // Sixteen such chains: 23488 × 2564 pixels, each side within the limit, too many in all.
    Forest many(16, chain(40));
    ExportLayout crowded = layOut(many);
    EXPECT_LE(crowded.size.height * 2, 24000);
    EXPECT_EQ(refusalCode([&] { crowded.pixelSize(); }), 1);

    struct Case {
        ExportSize size;
        int width, height; // 0: refused
    };
    // A side of 24000 pixels passes and 24001 does not. The case of 1250.25 is refused even though
    // each doubled side, 24000 and 2500.5, is within that. Half pixels go up, so 10.25 and 10.75
    // give 21 and 22. Zero, negative and huge sides are refused.
    const std::vector<Case> cases = {
        {{304, 112}, 608, 224},
        {{12000, 1250}, 24000, 2500},
        {{1250, 12000}, 2500, 24000},
        {{12000, 1250.25}, 0, 0},
        {{12000.5, 100}, 0, 0},
        {{100, 12001}, 0, 0},
        {{10.25, 10.75}, 21, 22},
        {{0, 100}, 0, 0},
        {{100, -1}, 0, 0},
        {{1e300, 1e300}, 0, 0},
    };
    for (const Case& c : cases) {
        int code = refusalCode([&] {
            ExportPixelSize p = exportPixelSize(c.size);
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
        });
        EXPECT_EQ(code, c.width ? 0 : 1) << c.size.width << " × " << c.size.height;
    }
}
