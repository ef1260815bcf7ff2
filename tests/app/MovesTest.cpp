/*
 * Tests moving nodes: the up, down and demote commands within a sibling list, and drag-and-drop
 * into before, after, child or root positions. MapFixture opens a one-record map, and shape()
 * writes it back as text such as "A(B+(D),E),C". In that text, + marks a node built with the third
 * node() argument set. Each accepted move leaves exactly one snapshot of the old roots, saves the
 * roots and sets the saved status. Refusals leave the roots, history, library file and status
 * unchanged.
 */
#include "MapFixture.hpp"

#include "editor/Tree.hpp"

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

// The status text that follows a successful move and its save.
const std::string saved = "已保存到本机 · 图    |    单击选中 · Delete 删除 · Ctrl+Z 恢复 · 双击编辑";
// Put on the status line before a command, so a refused command is shown to have left the status
// untouched.
const std::string marker = "（提示）";

// A(B+(D),E,G),C
Forest siblingMap(MapFixture& x) {
    // B has only one child and E and G are leaves, so the tests reach both ends of a sibling list
    // as well as a single child.
    return {x.node("A", {x.node("B", {x.node("D")}, true), x.node("E"), x.node("G")}), x.node("C")};
}

// A field frame 20 high at y = 100: the top band ends at 105.4, the bottom band starts at 114.6.
constexpr double top = 100, height = 20;
const double topBand = 101, middle = 110, bottomBand = 119;

} // namespace

TEST(Moves, SiblingMovesStayInTheSiblingListOrGoUnderThePreviousSibling) {
    struct Case {
        const char* select;
        void (App::*command)();
        const char* expected; // nullptr: refused
    };
    // Moving a node up or down swaps it with its neighbour, roots included. Demote makes E the
    // last child of B, which loses its + mark. The first node can't move up or be demoted, and the
    // last node or an only child can't move down.
    const std::vector<Case> cases = {
        {"E", &App::moveNodeUp, "A(E,B+(D),G),C"},
        {"E", &App::moveNodeDown, "A(B+(D),G,E),C"},
        {"E", &App::demoteNode, "A(B(D,E),G),C"},
        {"C", &App::moveNodeUp, "C,A(B+(D),E,G)"},
        {"A", &App::moveNodeDown, "C,A(B+(D),E,G)"},
        {"G", &App::moveNodeDown, nullptr},
        {"B", &App::moveNodeUp, nullptr},
        {"B", &App::demoteNode, nullptr},
        {"D", &App::moveNodeDown, nullptr},
    };
    for (const Case& c : cases) {
        MapFixture x;
        App& app = x.open(siblingMap(x));
        app.selected = x.id[c.select];
        app.status->setText(QString::fromStdString(marker));
        const Forest before = app.roots;
        const std::string file = x.h.readLibraryFile();
        (app.*c.command)();
        // The moved node stays selected whether or not the move happens.
        EXPECT_EQ(app.selected, x.id[c.select]) << c.select;
        if (c.expected) {
            EXPECT_EQ(x.shape(), c.expected) << c.select;
            ASSERT_EQ(app.history.size(), 1u) << c.select;
            // The one snapshot is the forest from before the move.
            EXPECT_EQ(app.history[0], before);
            EXPECT_EQ(x.stored(), app.roots) << c.select;
            EXPECT_EQ(x.status(), saved) << c.select;
        } else {
            EXPECT_EQ(app.roots, before) << c.select;
            EXPECT_TRUE(app.history.empty()) << c.select;
            EXPECT_EQ(x.h.readLibraryFile(), file) << c.select;
            EXPECT_EQ(x.status(), marker) << c.select;
        }
    }
}

TEST(Moves, SiblingMovesNeedExactlyOneSelectedNodeOutsideThePreview) {
    // Each run blocks the commands in one way: the preview is entered by setting deletedPath, or a
    // second id is added to the selection.
    for (bool preview : {false, true}) {
        MapFixture x;
        App& app = x.open(siblingMap(x));
        app.selected = x.id["E"];
        if (preview)
            app.deletedPath = x.h.storage() / "RecentlyDeleted" / "x.json";
        else
            app.selectedIDs.insert(x.id["G"]);
        const Forest before = app.roots;
        for (void (App::*command)() : {&App::moveNodeUp, &App::moveNodeDown, &App::demoteNode})
            (app.*command)();
        // relocateSibling obeys the same gate as the three commands.
        app.relocateSibling(1, true);
        EXPECT_EQ(app.roots, before);
        EXPECT_TRUE(app.history.empty());
    }
}

TEST(Moves, DropsLandWhereTheBandsSay) {
    struct Case {
        const char* dragged;
        const char* target; // empty: blank canvas
        double y;
        const char* expected;
    };
    // A drop on blank canvas appends the node as the last root, even one pulled out of B. A middle
    // drop appends it as the last child, and E loses its + mark.
    const std::vector<Case> cases = {
        {"C", "A", topBand, "C,A,B(D,F),E+(H)"},    {"A", "C", bottomBand, "B(D,F),C,A,E+(H)"},
        {"A", "", 0, "B(D,F),C,E+(H),A"},           {"D", "", 0, "A,B(F),C,E+(H),D"},
        {"B", "E", middle, "A,C,E(H,B(D,F))"},      {"F", "A", middle, "A(F),B(D),C,E+(H)"},
        {"C", "B", bottomBand, "A,B(D,F),C,E+(H)"}, {"D", "C", topBand, "A,B(F),D,C,E+(H)"},
    };
    for (const Case& c : cases) {
        MapFixture x;
        App& app = x.open({x.node("A"), x.node("B", {x.node("D"), x.node("F")}), x.node("C"),
                           x.node("E", {x.node("H")}, true)});
        // Several nodes selected before the drag.
        app.selected = x.id["A"];
        // Several nodes are selected before the drag; afterwards only the dragged one is.
        app.selectedIDs = {x.id["A"], x.id["C"], x.id["D"]};
        const Forest before = app.roots;
        std::optional<Uuid> target;
        DropPosition position = DropPosition::root;
        // An empty target name means blank canvas, so no target id is passed and the position
        // stays root.
        if (*c.target) {
            target = x.id[c.target];
            position = dropPosition(top, height, c.y);
        }
        app.dropNode(x.id[c.dragged], target, position);

        const std::string what = std::string(c.dragged) + " onto " + c.target;
        EXPECT_EQ(x.shape(), c.expected) << what;
        EXPECT_EQ(app.selected, x.id[c.dragged]) << what;
        EXPECT_EQ(app.selectedIDs, std::set<Uuid>{x.id[c.dragged]}) << what;
        // A drop that leaves the node where it was still counts as a move.
        ASSERT_EQ(app.history.size(), 1u) << what;
        EXPECT_EQ(app.history[0], before) << what;
        EXPECT_EQ(x.stored(), app.roots) << what;
        EXPECT_EQ(x.status(), saved) << what;
    }
}

TEST(Moves, ADropIntoTheNodesOwnBranchIsRefusedAndChangesNothing) {
    MapFixture x;
    App& app = x.open({x.node("A", {x.node("B", {x.node("D")})}), x.node("C")});
    app.selected = x.id["C"];
    // Fold then undo leaves one redo step. A refused drop must not clear it.
    app.fold();
    app.undoAction(); // leaves one snapshot to redo
    const Forest before = app.roots;
    const std::string file = x.h.readLibraryFile();
    // Every band over B or D lies inside A's own branch, so all six drops are refused with the
    // same status.
    for (const char* target : {"B", "D"})
        for (double y : {topBand, middle, bottomBand}) {
            app.dropNode(x.id["A"], x.id[target], dropPosition(top, height, y));
            EXPECT_EQ(x.status(), "不能把节点移到自己的子分支中");
            EXPECT_EQ(app.roots, before);
            EXPECT_TRUE(app.history.empty());
            EXPECT_EQ(app.future.size(), 1u);
            EXPECT_EQ(x.h.readLibraryFile(), file);
        }
    // The selection stays on C because nothing moved.
    EXPECT_EQ(app.selected, x.id["C"]);
}

TEST(Moves, HintsNameTheDropZone) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    // Each drop position has its own status hint, and a root drop names the blank area.
    const std::vector<std::pair<DropPosition, std::string>> hints = {
        {DropPosition::before, "松开：移到该节点之前"},
        {DropPosition::after, "松开：移到该节点之后"},
        {DropPosition::child, "松开：移为该节点的子分支"},
        {DropPosition::root, "松开空白处：移为独立主分支"},
    };
    for (const auto& [position, text] : hints) {
        app.showDropHint(position);
        EXPECT_EQ(x.status(), text);
    }
}

TEST(Moves, PreviewShowsNoHintAndMovesNothing) {
    MapFixture x;
    App& app = x.open({x.node("A"), x.node("B")});
    // Setting deletedPath enters the preview, in which hints and drops leave the map, history and
    // status as they were.
    app.deletedPath = x.h.storage() / "RecentlyDeleted" / "x.json";
    app.status->setText(QString::fromStdString(marker));
    app.showDropHint(DropPosition::before);
    app.dropNode(x.id["B"], x.id["A"], DropPosition::before);
    app.dropNode(x.id["A"], std::nullopt, DropPosition::root);
    EXPECT_EQ(x.shape(), "A,B");
    EXPECT_TRUE(app.history.empty());
    EXPECT_EQ(x.status(), marker);
}
