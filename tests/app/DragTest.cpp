// Dragging node fields with the mouse, and where the keyboard goes after a move.
#include "CanvasEvents.hpp"
#include "MapFixture.hpp"

#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"

#include <QApplication>
#include <QGraphicsScene>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::MapFixture;
using pondril::test::Pointer;

namespace {

// It waits for the window to become active before any pointer or focus checks run.
App& openActive(MapFixture& x, Forest roots) {
    App& app = x.open(std::move(roots));
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.window));
    return app;
}

// It looks the field up by the node id stored under `name`. at() throws if the node has no field.
QRectF frameOf(MapFixture& x, const char* name) {
    return x.app().fields.at(x.id[name])->frame();
}

// A point in the top (0.1), middle (0.5) or bottom (0.9) of a node's field.
QPointF band(MapFixture& x, const char* name, double fraction) {
    // With fraction 0.1, a frame whose top is 100 and height 40 gives y = 104.
    QRectF f = frameOf(x, name);
    return QPointF(f.center().x(), f.top() + fraction * f.height());
}

// A drop target is recognised by a border of width 3 in any colour but the app's green.
bool blueBorder(MapFixture& x, const char* name) {
    NodeField* field = x.app().fields.at(x.id[name]);
    return field->borderWidth() == 3 && field->borderColor() != x.app().green;
}

// Presses on the dragged node's field and moves the pointer to `to` in a few steps.
void dragTo(MapFixture& x, Pointer& pointer, const char* dragged, QPointF to) {
    // There are four moves at quarter steps from the field's centre. The press is left open for
    // the caller to release.
    QPointF from = frameOf(x, dragged).center();
    pointer.press(from);
    for (int step = 1; step <= 4; ++step)
        pointer.move(from + (to - from) * step / 4.0);
}

} // namespace

// The top band places the dragged node before the target, the bottom band after it, and the middle
// band makes it the target's child. In "A(C),B", C is A's only child.
TEST(Drag, DropsInTheBandsOfAnotherNodeMoveTheDraggedNode) {
    struct Case {
        const char* dragged;
        const char* target;
        double fraction;
        const char* hint;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"C", "A", 0.1, "松开：移到该节点之前", "C,A,B"},
        {"A", "C", 0.9, "松开：移到该节点之后", "B,C,A"},
        {"C", "A", 0.5, "松开：移为该节点的子分支", "A(C),B"},
    };
    for (const Case& c : cases) {
        MapFixture x;
        App& app = openActive(x, {x.node("A"), x.node("B"), x.node("C")});
        // All three nodes are selected first, so the test can show a drop leaves only the dragged
        // node selected.
        app.selected = x.id["B"];
        app.selectedIDs = {x.id["A"], x.id["B"], x.id["C"]};
        const Forest before = app.roots;
        Pointer pointer(app);
        dragTo(x, pointer, c.dragged, band(x, c.target, c.fraction));
        EXPECT_EQ(x.status(), c.hint) << c.dragged;
        EXPECT_TRUE(blueBorder(x, c.target)) << c.dragged;
        pointer.release(band(x, c.target, c.fraction));
        EXPECT_EQ(x.shape(), c.expected) << c.dragged;
        EXPECT_EQ(app.selectedIDs, std::set<Uuid>{x.id[c.dragged]}) << c.dragged;
        // The drop pushes exactly one undo snapshot, the forest as it was before the drop, and the
        // stored map matches the new forest.
        ASSERT_EQ(app.history.size(), 1u);
        EXPECT_EQ(app.history[0], before);
        EXPECT_EQ(x.stored(), app.roots);
        EXPECT_NE(x.status(), c.hint); // the save's text replaces the hint
    }
}

TEST(Drag, MovingOverAnotherFieldClearsTheEarlierTargetBorder) {
    MapFixture x;
    App& app = openActive(x, {x.node("A"), x.node("B"), x.node("C")});
    Pointer pointer(app);
    dragTo(x, pointer, "C", band(x, "A", 0.5));
    EXPECT_TRUE(blueBorder(x, "A"));
    pointer.move(band(x, "B", 0.5));
    // Hovering B takes the highlight away from A.
    EXPECT_FALSE(blueBorder(x, "A"));
    EXPECT_TRUE(blueBorder(x, "B"));
}

TEST(Drag, ADropOntoTheNodesOwnDescendantIsRefused) {
    MapFixture x;
    App& app = openActive(x, {x.node("A", {x.node("B", {x.node("D")})}), x.node("C")});
    const Forest before = app.roots;
    const std::string file = x.h.readLibraryFile();
    Pointer pointer(app);
    // D is A's grandchild. It is still highlighted while hovered, and the refusal only comes on
    // release.
    dragTo(x, pointer, "A", band(x, "D", 0.5));
    EXPECT_TRUE(blueBorder(x, "D"));
    pointer.release(band(x, "D", 0.5));
    EXPECT_EQ(x.status(), "不能把节点移到自己的子分支中");
    EXPECT_FALSE(blueBorder(x, "D"));
    EXPECT_EQ(app.roots, before);
    EXPECT_TRUE(app.history.empty());
    // The library file read before the drag is unchanged, so the refused drop wrote nothing.
    EXPECT_EQ(x.h.readLibraryFile(), file);
}

TEST(Drag, BlankCanvasMakesAnIndependentRootAndTheOwnFieldMovesNothing) {
    MapFixture x;
    App& app = openActive(x, {x.node("A", {x.node("B")}), x.node("C")});
    Pointer pointer(app);
    // Wandering within its own field: no other target, nothing moves on release.
    QRectF own = frameOf(x, "B");
    pointer.press(own.center());
    // The pointer stays 3 points inside B's own right edge. The blank-canvas hint is shown, yet
    // the release moves nothing and no save replaces the hint.
    pointer.move(own.center() + QPointF(own.width() / 2 - 3, 0));
    EXPECT_EQ(x.status(), "松开空白处：移为独立主分支");
    pointer.release(own.center() + QPointF(own.width() / 2 - 3, 0));
    EXPECT_EQ(x.shape(), "A(B),C");
    EXPECT_TRUE(app.history.empty());
    EXPECT_EQ(x.status(), "松开空白处：移为独立主分支");

    // A point 60 below C's bottom-right corner is blank canvas, so B becomes the last root and
    // stays selected.
    QPointF blank = frameOf(x, "C").bottomRight() + QPointF(0, 60);
    dragTo(x, pointer, "B", blank);
    EXPECT_EQ(x.status(), "松开空白处：移为独立主分支");
    pointer.release(blank);
    EXPECT_EQ(x.shape(), "A,C,B");
    EXPECT_EQ(app.selected, x.id["B"]);
}

TEST(Drag, PreviewShowsNoHintOrBorderAndMovesNothing) {
    MapFixture x;
    App& app = openActive(x, {x.node("A"), x.node("B")});
    // Setting deletedPath and rendering again puts the map in the preview of a deleted record.
    app.deletedPath = x.h.storage() / "RecentlyDeleted" / "x.json";
    app.render();
    app.status->setText("（提示）");
    Pointer pointer(app);
    dragTo(x, pointer, "B", band(x, "A", 0.1));
    // The status keeps the text set before the drag, since the preview shows no drop hint.
    EXPECT_EQ(x.status(), "（提示）");
    EXPECT_FALSE(blueBorder(x, "A"));
    pointer.release(band(x, "A", 0.1));
    EXPECT_EQ(x.shape(), "A,B");
    EXPECT_TRUE(app.history.empty());
}

TEST(Drag, DraggingPastTheVisibleAreaScrollsTheMap) {
    MapFixture x;
    Forest roots;
    for (int i = 0; i < 40; ++i)
        roots.push_back(x.node("n" + std::to_string(i)));
    // Forty roots make the map taller than the view, which the assertion below checks.
    App& app = openActive(x, std::move(roots));
    app.setZoom(1.0);
    app.scroll->scrollToOrigin(frameOf(x, "n0").topLeft() - QPointF(20, 20));
    const QRectF visible = app.scroll->visibleRect();
    ASSERT_LT(visible.bottom(), app.scroll->sceneRect().bottom());
    Pointer pointer(app);
    // The drag ends 30 points below the visible area.
    dragTo(x, pointer, "n0", QPointF(frameOf(x, "n0").center().x(), visible.bottom() + 30));
    // One step per move of the pointer, not a run to the end of the map.
    const double scrolled = app.scroll->visibleRect().top() - visible.top();
    // The view moved 20 to 60 points, so it scrolled by a bounded step.
    EXPECT_GT(scrolled, 20);
    EXPECT_LT(scrolled, 60);
    // It ends the press left open by dragTo.
    pointer.releaseHere();
}

TEST(Drag, ASiblingMoveGivesTheMovedFieldTheKeyboardInView) {
    MapFixture x;
    Forest roots;
    for (int i = 0; i < 40; ++i)
        roots.push_back(x.node("n" + std::to_string(i)));
    App& app = openActive(x, std::move(roots));
    app.setZoom(1.0);
    // Scrolling to the origin puts n39 far below the visible area before the move.
    app.scroll->scrollToOrigin(QPointF(0, 0));
    app.selected = x.id["n39"];
    app.moveNodeUp();
    NodeField* field = app.fields.at(x.id["n39"]);
    // The keyboard goes to the scroll view with the moved field as focus item, not into text
    // editing, and that field is scrolled into view.
    EXPECT_EQ(QApplication::focusWidget(), app.scroll);
    EXPECT_EQ(app.canvas->focusItem(), field);
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(app.scroll->visibleRect().contains(field->frame()));
}
