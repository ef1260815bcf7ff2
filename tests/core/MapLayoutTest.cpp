/*
 * Tests layoutMap, which places each visible Thought of a forest as a PlacedNode in pre-order. In
 * map mode it is a left-to-right map: every subtree gets a vertical band, parents are centred on
 * their children and joined by cubic curves. In outline mode it is an indented list of rows with
 * no connectors. The canvas has a 4000 margin beyond the extents, which is why even an empty
 * forest gives 5000 by 4600. Folding badges and the materials title under each node are covered
 * too.
 */
#include "editor/MapLayout.hpp"

#include <gtest/gtest.h>

using namespace pondril;

namespace {

Thought node(std::string text, std::vector<Thought> children = {}) {
    Thought t(std::move(text));
    t.children = std::move(children);
    return t;
}

// Finds a node by id rather than position, and throws so a missing node fails the test naming its
// text.
const PlacedNode& placed(const MapLayout& layout, const Thought& t) {
    for (const auto& p : layout.nodes)
        if (p.node->id == t.id)
            return p;
    throw std::runtime_error("node not laid out: " + t.text);
}

// Same search as placed, but it reports absence instead of throwing, for checking that folded
// subtrees are hidden.
bool laidOut(const MapLayout& layout, const Thought& t) {
    for (const auto& p : layout.nodes)
        if (p.node->id == t.id)
            return true;
    return false;
}

} // namespace

TEST(MapLayout, EmptyForestGivesTheSmallestCanvas) {
    for (bool outline : {false, true}) {
        MapLayout layout = layoutMap({}, outline);
        EXPECT_TRUE(layout.nodes.empty());
        EXPECT_EQ(layout.width, 5000);
        EXPECT_EQ(layout.height, 4600);
    }
}

TEST(MapLayout, OneLeafRootSitsInTheMiddleOfItsBand) {
    Forest roots{node("a")};
    MapLayout layout = layoutMap(roots, false);
    ASSERT_EQ(layout.nodes.size(), 1u);
    const PlacedNode& p = layout.nodes[0];
    // The box is 236 by 44. The materials button sits just under it, 206 wide. The microphone
    // button shares that row and ends 2 short of the box's right edge (210 + 24 = 234).
    EXPECT_EQ(p.box, (Rect{4056, 4064, 236, 44}));
    EXPECT_EQ(p.materialsButton(), (Rect{4056, 4108, 206, 20}));
    EXPECT_EQ(p.microphoneButton(), (Rect{4056 + 236 - 26, 4108, 24, 20}));
    EXPECT_FALSE(p.connector);
    EXPECT_FALSE(p.badge());
    // The extents reach 100 right of the box and 120 below its top, plus the margin.
    EXPECT_EQ(layout.width, 4056 + 236 + 100 + 4000);
    EXPECT_EQ(layout.height, 4064 + 120 + 4000);
}

TEST(MapLayout, ParentIsCentredOnItsChildrenAndJoinedByCurves) {
    Forest roots{node("root", {node("a"), node("b")}), node("second")};
    MapLayout layout = layoutMap(roots, false);
    ASSERT_EQ(layout.nodes.size(), 4u);
    // A leaf band is 92: 24 above a 44 box and 24 below. Sibling bands stack with no gap, so two
    // leaves make 184, and the parent's box y is 184 / 2 - 22 = 70 into the band.
    EXPECT_EQ(bandHeight(roots[0]), 184);
    const PlacedNode& root = placed(layout, roots[0]);
    const PlacedNode& a = placed(layout, roots[0].children[0]);
    const PlacedNode& b = placed(layout, roots[0].children[1]);
    EXPECT_EQ(root.box.y, 4040 + 70);
    // Each level moves 290 right: the 236 box plus a 54 gap.
    EXPECT_EQ(a.box, (Rect{4056 + 290, 4040 + 24, 236, 44}));
    EXPECT_EQ(b.box, (Rect{4056 + 290, 4040 + 116, 236, 44}));
    for (const PlacedNode* child : {&a, &b}) {
        ASSERT_TRUE(child->connector);
        // The curve runs from the parent's right-edge middle to the child's left-edge middle, with
        // control points 28 inward horizontally from each end.
        Point start{root.box.x + 236, root.box.y + 22};
        Point end{child->box.x, child->box.y + 22};
        EXPECT_EQ(*child->connector,
                  (MapCurve{start, {start.x + 28, start.y}, {end.x - 28, end.y}, end}));
    }
    // The second root's band starts 184 + 30 below the first one's.
    EXPECT_EQ(placed(layout, roots[1]).box.y, 4040 + 184 + 30 + 24);
    // Pre-order.
    EXPECT_EQ(layout.nodes[0].node, &roots[0]);
    EXPECT_EQ(layout.nodes[1].node, &roots[0].children[0]);
    EXPECT_EQ(layout.nodes[3].node, &roots[1]);
}

TEST(MapLayout, OutlineRowsFollowOneAnotherWithoutConnectors) {
    Forest roots{node("root", {node("a"), node("b")}), node("second")};
    MapLayout layout = layoutMap(roots, true);
    ASSERT_EQ(layout.nodes.size(), 4u);
    // Outline rows are 620 wide and 78 apart, and each depth level is indented 30.
    EXPECT_EQ(layout.nodes[0].box, (Rect{4048, 4054, 620, 44}));
    EXPECT_EQ(layout.nodes[1].box, (Rect{4078, 4054 + 78, 620, 44}));
    EXPECT_EQ(layout.nodes[2].box, (Rect{4078, 4054 + 156, 620, 44}));
    // The second root continues on the next row, no gap between roots.
    EXPECT_EQ(layout.nodes[3].box, (Rect{4048, 4054 + 234, 620, 44}));
    for (const auto& p : layout.nodes)
        EXPECT_FALSE(p.connector);
    // The height reaches 120 below the last row's top, and the width includes the deepest indent
    // of 30.
    EXPECT_EQ(layout.height, 4054 + 234 + 120 + 4000);
    EXPECT_EQ(layout.width, 4048 + 30 + 620 + 100 + 4000);
}

TEST(MapLayout, FoldedNodeTakesOneBandAndHidesItsSubtree) {
    Thought folded = node("folded", {node("x", {node("deep")}), node("y"), node("z")});
    folded.folded = true;
    Thought foldedLeaf = node("leaf");
    foldedLeaf.folded = true;
    Forest roots{node("root", {folded, node("open", {node("o1"), node("o2")})}), foldedLeaf};
    // A folded node's band is a leaf's 92 however many descendants it has. The root adds the open
    // child's two-leaf 184.
    EXPECT_EQ(bandHeight(roots[0].children[0]), 92);
    EXPECT_EQ(bandHeight(roots[0]), 92 + 184);

    for (bool outline : {false, true}) {
        MapLayout layout = layoutMap(roots, outline);
        // Six nodes: root, folded, open, o1, o2 and leaf. x, deep, y and z are hidden in both
        // modes.
        EXPECT_EQ(layout.nodes.size(), 6u);
        for (const Thought& hidden : roots[0].children[0].children)
            EXPECT_FALSE(laidOut(layout, hidden));
        const PlacedNode& f = placed(layout, roots[0].children[0]);
        ASSERT_TRUE(f.badge());
        // The badge sits 7 right of the box and 12 down, 40 by 20. Its text counts direct children
        // only: x, y and z give "+3" though deep is hidden too. The folded leaf has no children
        // and gets no badge.
        EXPECT_EQ(*f.badge(), (Rect{f.box.x + f.box.width + 7, f.box.y + 12, 40, 20}));
        EXPECT_EQ(badgeText(*f.node), "+3");
        EXPECT_FALSE(placed(layout, roots[1]).badge());
    }
}

TEST(MapLayout, BigForestsStayInsideTheirBands) {
    // Each child's band lies inside the parent's, stacked from its top.
    Forest roots{node("r", {node("a", {node("a1"), node("a2"), node("a3")}), node("b")})};
    MapLayout layout = layoutMap(roots, false);
    const PlacedNode& a1 = placed(layout, roots[0].children[0].children[0]);
    const PlacedNode& a3 = placed(layout, roots[0].children[0].children[2]);
    const PlacedNode& a = placed(layout, roots[0].children[0]);
    const PlacedNode& b = placed(layout, roots[0].children[1]);
    const PlacedNode& r = placed(layout, roots[0]);
    // a's three leaves make a band of 276, so a3 starts at 184 + 24. b's band follows at 276, and
    // r's band is 276 + 92 = 368. a1 is two levels of 290 right of r.
    EXPECT_EQ(a1.box.y, 4040 + 24);
    EXPECT_EQ(a3.box.y, 4040 + 184 + 24);
    EXPECT_EQ(a.box.y, 4040 + 276 / 2.0 - 22);
    EXPECT_EQ(b.box.y, 4040 + 276 + 24);
    EXPECT_EQ(r.box.y, 4040 + 368 / 2.0 - 22);
    EXPECT_EQ(a1.box.x, 4056 + 580);
}

TEST(MapLayout, MaterialsTitles) {
    struct Case {
        std::optional<std::string> note;
        std::size_t files; // 0 with `noList`: no list at all
        bool noList;
        std::optional<bool> revisit;
        std::string title;
    };
    // With no non-empty note and no attachment, the title is the plain label. A non-empty note or
    // any attachment switches to the note-and-count form, with a count of 0 when the note is
    // non-empty and there is no list. Only revisit true adds the prefix; false or absent does not.
    const std::vector<Case> cases = {
        {std::nullopt, 0, true, std::nullopt, "▸ 资料"},
        {"", 0, false, std::nullopt, "▸ 资料"},
        {"", 0, true, false, "▸ 资料"},
        {"note", 0, true, std::nullopt, "▸ 备注 · 0 个附件"},
        {std::nullopt, 2, false, std::nullopt, "▸ 备注 · 2 个附件"},
        {"note", 1, false, true, "◌ 待延展 · ▸ 备注 · 1 个附件"},
        {std::nullopt, 0, true, true, "◌ 待延展 · ▸ 资料"},
    };
    for (const auto& c : cases) {
        Thought t("x");
        t.note = c.note;
        if (!c.noList)
            t.attachments = std::vector<Attachment>(c.files);
        t.revisit = c.revisit;
        EXPECT_EQ(materialsTitle(t), c.title);
    }
}
