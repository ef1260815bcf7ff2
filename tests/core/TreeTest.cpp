#include "editor/Tree.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace pondril;

namespace {

// A small forest whose nodes are named by their text:
//   A (B (D (F)), E), C
struct Fixture {
    Forest forest;
    std::map<std::string, Uuid> id;

    Fixture() {
        Thought f = node("F");
        Thought d = node("D", {f});
        Thought b = node("B", {d});
        Thought e = node("E");
        forest = {node("A", {b, e}), node("C")};
    }

    Thought node(const std::string& text, Forest children = {}) {
        Thought t(text);
        t.children = std::move(children);
        id[text] = t.id;
        return t;
    }
};

// The forest as text, e.g. "A(B(D(F)),E),C"; a folded node is marked with '+'.
std::string shape(const Forest& forest) {
    std::string out;
    for (const Thought& t : forest) {
        if (!out.empty())
            out += ",";
        out += t.text + (t.folded ? "+" : "");
        if (!t.children.empty())
            out += "(" + shape(t.children) + ")";
    }
    return out;
}

void foldAll(Forest& forest) {
    for (Thought& t : forest) {
        t.folded = true;
        foldAll(t.children);
    }
}

} // namespace

TEST(Tree, ThoughtFindsACopyWithItsSubtree) {
    Fixture x;
    auto d = thought(x.id["D"], x.forest);
    ASSERT_TRUE(d);
    EXPECT_EQ(shape({*d}), "D(F)");
    d->text = "changed";
    EXPECT_EQ(shape(x.forest), "A(B(D(F)),E),C");
    EXPECT_FALSE(thought(Uuid::random(), x.forest));
    EXPECT_FALSE(thought(x.id["A"], Forest{}));
}

TEST(Tree, MutateChangesOnlyTheNamedNode) {
    Fixture x;
    for (const char* name : {"A", "F", "E", "C"})
        mutate(x.forest, x.id[name], [](Thought& t) { t.text += "!"; });
    EXPECT_EQ(shape(x.forest), "A!(B(D(F!)),E!),C!");
    Forest before = x.forest;
    mutate(x.forest, Uuid::random(), [](Thought& t) { t.text = "never"; });
    EXPECT_EQ(x.forest, before);
}

TEST(Tree, SiblingIDsListTheHoldingList) {
    Fixture x;
    using Ids = std::vector<Uuid>;
    EXPECT_EQ(siblingIDs(x.id["C"], x.forest), (Ids{x.id["A"], x.id["C"]}));
    EXPECT_EQ(siblingIDs(x.id["E"], x.forest), (Ids{x.id["B"], x.id["E"]}));
    EXPECT_EQ(siblingIDs(x.id["F"], x.forest), (Ids{x.id["F"]}));
    EXPECT_FALSE(siblingIDs(Uuid::random(), x.forest));
}

TEST(Tree, WrapWithParentKeepsTheSubtreeAndUnfoldsEveryAncestor) {
    Fixture x;
    foldAll(x.forest);
    Thought parent("P");
    parent.folded = true;
    parent.children = {Thought("dropped")};
    ASSERT_TRUE(wrapWithParent(x.forest, x.id["D"], parent));
    // A and B unfold; D and F keep their flags; P keeps its own flag, text and id, and holds
    // only D.
    EXPECT_EQ(shape(x.forest), "A(B(P+(D+(F+))),E+),C+");
    EXPECT_EQ(x.forest[0].children[0].children[0].id, parent.id);

    Fixture y;
    ASSERT_TRUE(wrapWithParent(y.forest, y.id["C"], Thought("P")));
    EXPECT_EQ(shape(y.forest), "A(B(D(F)),E),P(C)");

    Forest before = y.forest;
    EXPECT_FALSE(wrapWithParent(y.forest, Uuid::random(), Thought("P")));
    EXPECT_EQ(y.forest, before);
}

TEST(Tree, MoveThoughtPlacesTheNodeAfterRemovingIt) {
    struct Case {
        const char* source;
        const char* target; // empty: no target
        DropPosition position;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // One sibling list [A, B, C].
        {"A", "C", DropPosition::after, "B,C,A"},  {"C", "A", DropPosition::before, "C,A,B"},
        {"A", "B", DropPosition::after, "B,A,C"},  {"B", "A", DropPosition::before, "B,A,C"},
        {"A", "C", DropPosition::child, "B,C(A)"}, {"A", "", DropPosition::root, "B,C,A"},
        {"A", "B", DropPosition::root, "B,A,C"},
    };
    for (const Case& c : cases) {
        Fixture x;
        x.forest = {x.node("A"), x.node("B"), x.node("C")};
        std::optional<Uuid> target;
        if (*c.target)
            target = x.id[c.target];
        EXPECT_TRUE(moveThought(x.forest, x.id[c.source], target, c.position))
            << c.source << " " << c.target;
        EXPECT_EQ(shape(x.forest), c.expected) << c.source << " " << c.target;
    }
}

TEST(Tree, MoveThoughtCarriesTheSubtreeAcrossLevels) {
    Fixture x;
    foldAll(x.forest);
    // Into a folded node: last among its children, which unfolds it.
    ASSERT_TRUE(moveThought(x.forest, x.id["B"], x.id["C"], DropPosition::child));
    EXPECT_EQ(shape(x.forest), "A+(E+),C(B+(D+(F+)))");
    // A nested node to blank canvas: the last root, flags and id kept.
    ASSERT_TRUE(moveThought(x.forest, x.id["D"], std::nullopt, DropPosition::root));
    EXPECT_EQ(shape(x.forest), "A+(E+),C(B+),D+(F+)");
    EXPECT_EQ(x.forest.back().id, x.id["D"]);
    ASSERT_TRUE(moveThought(x.forest, x.id["A"], x.id["F"], DropPosition::before));
    EXPECT_EQ(shape(x.forest), "C(B+),D+(A+(E+),F+)");
}

TEST(Tree, MoveThoughtRefusalsLeaveTheForestUnchanged) {
    Fixture x;
    const Forest before = x.forest;
    struct Case {
        const char* what;
        Uuid source;
        std::optional<Uuid> target;
    };
    const std::vector<Case> cases = {
        {"absent source", Uuid::random(), x.id["C"]},
        {"absent source, no target", Uuid::random(), std::nullopt},
        {"onto itself", x.id["B"], x.id["B"]},
        {"onto a child", x.id["B"], x.id["D"]},
        {"onto a deeper descendant", x.id["A"], x.id["F"]},
        {"absent target", x.id["B"], Uuid::random()},
    };
    for (const Case& c : cases)
        for (DropPosition p :
             {DropPosition::before, DropPosition::after, DropPosition::child, DropPosition::root}) {
            EXPECT_FALSE(moveThought(x.forest, c.source, c.target, p)) << c.what;
            EXPECT_EQ(x.forest, before) << c.what;
        }
}

TEST(Tree, RemoveThoughtsTakesEachSelectedSubtreeOnce) {
    const std::vector<std::pair<std::vector<const char*>, const char*>> cases = {
        {{"D"}, "A(B,E),C"},        {{"B", "F"}, "A(E),C"}, // F goes with B
        {{"E", "C"}, "A(B(D(F)))"}, {{"F", "E", "A"}, "C"}, {{"A", "C"}, ""},
    };
    for (const auto& [names, expected] : cases) {
        Fixture x;
        std::set<Uuid> ids = {Uuid::random()}; // an unknown id changes nothing
        for (const char* name : names)
            ids.insert(x.id[name]);
        removeThoughts(x.forest, ids);
        EXPECT_EQ(shape(x.forest), expected) << names.front();
    }
}

TEST(Tree, DropBandsAreTheOuterTwentySevenPercent) {
    // A frame from y = 100, 100 high: the bands end at 127 and start at 173.
    struct Case {
        double y;
        DropPosition expected;
    };
    const std::vector<Case> cases = {
        {100, DropPosition::before}, {126.9, DropPosition::before}, {127, DropPosition::child},
        {150, DropPosition::child},  {173, DropPosition::child},    {173.1, DropPosition::after},
        {200, DropPosition::after},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dropPosition(100, 100, c.y), c.expected) << c.y;
}

// A copy of a forest (an undo snapshot) keeps what it held through every edit of the forest,
// and the edit copies only the lists on the way to the changed node: the branches beside it
// stay shared with the snapshot.
TEST(Tree, EditsLeaveSnapshotsAsTheyWereAndShareTheUntouchedBranches) {
    const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> edits = {
        {"mutate",
         [](Fixture& x) {
             mutate(x.forest, x.id["F"], [](Thought& t) { t.text = "!"; });
         }},
        {"wrap",
         [](Fixture& x) {
             wrapWithParent(x.forest, x.id["F"], Thought("P"));
         }},
        {"move",
         [](Fixture& x) {
             moveThought(x.forest, x.id["F"], x.id["D"], DropPosition::before);
         }},
        {"remove",
         [](Fixture& x) {
             removeThoughts(x.forest, {x.id["F"]});
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        Fixture x;
        x.forest[0].children[1].children.push_back(x.node("G")); // E gets a child of its own
        const Forest snapshot = x.forest;
        const std::string before = shape(snapshot);
        edit(x);
        EXPECT_NE(shape(x.forest), before);
        EXPECT_EQ(shape(snapshot), before);
        // E's children and C's (empty) list were not on the way to F.
        EXPECT_TRUE(x.forest[0].children[1].children.sharesWith(snapshot[0].children[1].children));
        EXPECT_FALSE(x.forest.sharesWith(snapshot));
    }
    Fixture x;
    const Forest snapshot = x.forest;
    mutate(x.forest, Uuid::random(), [](Thought& t) { t.text = "!"; });
    EXPECT_TRUE(x.forest.sharesWith(snapshot)); // an unknown id copies nothing
}

TEST(Tree, ANodeThatRepeatsAnIdIsNeverReadChangedOrRemoved) {
    // A(D1(F),B), D2(G), C, where D1 and D2 share one id as in a hand-made file: every function
    // works on D1, the first in pre-order, and leaves D2 and its subtree as they were.
    struct Case {
        const char* what;
        std::function<void(Fixture&)> run;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"mutate",
         [](Fixture& x) { mutate(x.forest, x.id["D2"], [](Thought& t) { t.text += "!"; }); },
         "A(D1!(F),B),D2(G),C"},
        {"wrap", [](Fixture& x) { wrapWithParent(x.forest, x.id["D2"], Thought("P")); },
         "A(P(D1(F)),B),D2(G),C"},
        {"move the repeated id",
         [](Fixture& x) { moveThought(x.forest, x.id["D2"], x.id["C"], DropPosition::after); },
         "A(B),D2(G),C,D1(F)"},
        {"move to the repeated id",
         [](Fixture& x) { moveThought(x.forest, x.id["C"], x.id["D2"], DropPosition::child); },
         "A(D1(F,C),B),D2(G)"},
        {"move before the repeated id",
         [](Fixture& x) { moveThought(x.forest, x.id["C"], x.id["D2"], DropPosition::before); },
         "A(C,D1(F),B),D2(G)"},
        {"remove the repeated id", [](Fixture& x) { removeThoughts(x.forest, {x.id["D2"]}); },
         "A(B),D2(G),C"},
        // D1 goes inside A, so its id counts as found and D2 stays.
        {"remove the repeated id inside a removed node",
         [](Fixture& x) {
             removeThoughts(x.forest, {x.id["A"], x.id["D2"]});
         },
         "D2(G),C"},
    };
    for (const Case& c : cases) {
        Fixture x;
        Thought d1 = x.node("D1", {x.node("F")});
        Thought d2 = x.node("D2", {x.node("G")});
        d2.id = x.id["D2"] = d1.id;
        x.forest = {x.node("A", {d1, x.node("B")}), d2, x.node("C")};
        c.run(x);
        EXPECT_EQ(shape(x.forest), c.expected) << c.what;
    }

    Fixture x;
    Thought d1 = x.node("D1");
    Thought d2 = x.node("D2");
    d2.id = d1.id;
    x.forest = {x.node("A", {d1, x.node("B")}), d2};
    EXPECT_EQ(thought(d1.id, x.forest)->text, "D1");
    EXPECT_EQ(siblingIDs(d1.id, x.forest), (std::vector<Uuid>{d1.id, x.id["B"]}));
}
