/*
 * Drives the map canvas with synthetic mouse and key events from Pointer and checks what App does
 * with them: rubber-band selection, panning with the middle button or with Space held, pressing,
 * dragging and double-clicking fields, keys sent to a focused field, and the editor's delegate
 * callbacks. Reports wraps the canvas's selection and pan handlers and passes each call on to the
 * handler App installed, so App still acts on it. Drags replaces a field's drag handler and only
 * records. Each test launches a fresh harness with a small fixture forest, so no state carries
 * between tests.
 */
#include "CanvasEvents.hpp"

#include "editor/FieldEditor.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "materials/NodeDetailButton.hpp"

#include <QTextCursor>

#include <gtest/gtest.h>

using namespace pondril;
using namespace pondril::test;

namespace {

// The exact background a selected field must paint; tests compare it by equality, so a field that
// differs in any channel counts as not selected.
const QColor selectedBackground = QColor::fromRgbF(0.8f, 0.91f, 0.85f, 1.0f);

// Three leaf roots, a folded root with two hidden children, and a fourth leaf root.
Forest bandFixture() {
    // The two hidden children give the band test an area where nodes exist in the forest but have
    // no field drawn.
    Thought folded = node("folded", {node("hidden 1"), node("hidden 2")});
    folded.folded = true;
    return {node("a"), node("b"), folded, node("d")};
}

// Records what the canvas reports, then hands it on to App as before.
struct Reports {
    // Every rectangle passed to onSelection, in order; a press alone reports a null rectangle, and
    // each later move reports the band.
    std::vector<QRectF> selections;
    int panStarts = 0;

    explicit Reports(App& app) {
        SelectionCanvas* canvas = app.selectionCanvas();
        // Keeps the handler App installed before replacing it, so every report still reaches App.
        // Both lambdas capture this, so a Reports must stay alive while events reach the canvas.
        auto select = canvas->onSelection;
        canvas->onSelection = [this, select](const QRectF& rect) {
            selections.push_back(rect);
            select(rect);
        };
        auto pan = canvas->onPanStart;
        canvas->onPanStart = [this, pan] {
            ++panStarts;
            pan();
        };
    }
};

struct Drags {
    // Each onDrag call as (point, finished). The constructor replaces the field's handler without
    // chaining, so App never acts on these drags during a test.
    std::vector<std::pair<QPointF, bool>> reports;
    explicit Drags(NodeField* field) {
        field->onDrag = [this](const QPointF& p, bool finished) {
            reports.emplace_back(p, finished);
        };
    }
};

} // namespace

TEST(Canvas, RubberBandSelectsTheVisibleFieldsItMeets) {
    AppHarness h;
    App& app = launchWith(h, bandFixture());
    app.setZoom(0.5);
    Reports reports(app);
    Pointer pointer(app);
    const Forest& roots = app.roots;
    // Gives the press a selection to clear, and highlight paints it so the check on d's colour
    // below has something to verify.
    app.selected = roots[3].id;
    app.highlight();

    QRectF folded = app.fields.at(roots[2].id)->frame();
    QPointF from(4010, 4020);
    QPointF to(4700, folded.bottom() - 5); // across the hidden children's places, too
    pointer.press(from);
    EXPECT_TRUE(app.selectedIDs.empty()); // cleared by the press alone
    ASSERT_EQ(reports.selections.size(), 1u);
    EXPECT_TRUE(reports.selections[0].isNull());
    pointer.move(to);

    // Only the three drawn roots the band meets. The band stops 5 points above the folded field's
    // bottom, d is expected to lie outside it, and the hidden children add nothing because they
    // have no fields.
    std::set<Uuid> caught{roots[0].id, roots[1].id, roots[2].id};
    EXPECT_EQ(app.selectedIDs, caught);
    ASSERT_TRUE(app.selected);
    // The primary selection must be one of the caught nodes; the test does not fix which one.
    EXPECT_TRUE(caught.count(*app.selected));
    for (const Uuid& id : caught)
        EXPECT_EQ(app.fields.at(id)->backgroundColor(), selectedBackground);
    EXPECT_NE(app.fields.at(roots[3].id)->backgroundColor(), selectedBackground);
    ASSERT_TRUE(app.selectionCanvas()->rubberBand());

    pointer.release(to);
    EXPECT_FALSE(app.selectionCanvas()->rubberBand());
    EXPECT_EQ(app.selectedIDs, caught);
    // Releasing the band leaves the normal cursor.
    EXPECT_EQ(app.scroll->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// Each press reports a null rectangle and each move reports the band, so the four reports are
// [null, band, null, band]. Indices 1 and 3 compare the bands, and both must equal the rectangle
// normalised from topLeft to bottomRight.
TEST(Canvas, RubberBandIsTheSameWhicheverWayItIsDragged) {
    AppHarness h;
    App& app = launchWith(h, bandFixture());
    Reports reports(app);
    Pointer pointer(app);
    QPointF topLeft(4010, 4030), bottomRight(4200, 4150);
    pointer.press(topLeft);
    pointer.move(bottomRight);
    pointer.release(bottomRight);
    pointer.press(bottomRight);
    pointer.move(topLeft);
    pointer.release(topLeft);
    ASSERT_EQ(reports.selections.size(), 4u);
    EXPECT_EQ(reports.selections[1], reports.selections[3]);
    EXPECT_EQ(reports.selections[1], QRectF(topLeft, bottomRight));
}

TEST(Canvas, RubberBandScrollsOneStepPerMovePastAnEdge) {
    AppHarness h;
    App& app = launchWith(h, bandFixture());
    app.setZoom(1.0);
    const QSize view = app.scroll->viewport()->size();
    const QPoint middle(view.width() / 2, view.height() / 2);
    // Pointer moves from the middle of the view to 10 points past each edge.
    const QPoint pastEdge[] = {{view.width() + 10 - middle.x(), 0},
                               {-middle.x() - 10, 0},
                               {0, view.height() + 10 - middle.y()},
                               {0, -middle.y() - 10}};
    // Each edge gets a fresh scroll position and a fresh Pointer, so no held buttons or earlier
    // scroll carry into the next case.
    for (const QPoint& move : pastEdge) {
        // Blank canvas all round, far from the ends of the scroll range.
        app.scroll->scrollToOrigin(QPointF(2000, 2000));
        const QPointF before = app.scroll->visibleOrigin();
        Pointer pointer(app);
        const QPointF start = app.scroll->mapToScene(middle);
        pointer.press(start);
        pointer.move(start);
        // For example, with a viewport 800 wide the middle is at x 400, and the first move is 800
        // + 10 − 400 = 410 to the right, which ends 10 points past the right edge.
        pointer.moveBy(move);
        const QPointF scrolled = app.scroll->visibleOrigin() - before;
        // The larger of the two axis changes is taken, because only one axis moves per case. It
        // must be above 0 and at most 12, which means one move scrolls a bounded step and not the
        // whole 10-point overshoot times the distance.
        const double step = std::max(std::abs(scrolled.x()), std::abs(scrolled.y()));
        EXPECT_GT(step, 0) << move.x() << "," << move.y();
        EXPECT_LE(step, 12) << move.x() << "," << move.y();
        // Ends the band at the last point, so the next case does not start with a band still open.
        pointer.releaseHere();
    }
}

TEST(Canvas, MiddleButtonPansByThePointerOverTheMagnification) {
    AppHarness h;
    App& app = launchWith(h, bandFixture());
    Reports reports(app);
    app.setZoom(2);
    app.selected = app.roots[0].id;
    Pointer pointer(app);
    QPointF start = app.fields.at(app.roots[0].id)->frame().center(); // over a field, too
    QPointF origin = app.scroll->visibleOrigin();

    pointer.press(start, Qt::MiddleButton);
    EXPECT_TRUE(app.selectionCanvas()->isPanning);
    EXPECT_EQ(reports.panStarts, 1);
    EXPECT_EQ(app.scroll->viewport()->cursor().shape(), Qt::ClosedHandCursor);
    // At zoom 2, a move of (100, 60) window points shifts the visible origin by (−50, −30) canvas
    // points. The move is divided by the magnification, and the sign is reversed because the
    // content follows the pointer.
    pointer.moveBy(QPoint(100, 60));
    QPointF moved = app.scroll->visibleOrigin() - origin;
    EXPECT_NEAR(moved.x(), -50, 0.5);
    EXPECT_NEAR(moved.y(), -30, 0.5);
    pointer.releaseHere(Qt::MiddleButton);

    EXPECT_FALSE(app.selectionCanvas()->isPanning);
    EXPECT_EQ(app.scroll->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(app.selectedIDs, std::set<Uuid>{app.roots[0].id}); // panning keeps the selection
    // No selection report means the middle-button press did not clear or start a selection.
    EXPECT_TRUE(reports.selections.empty());
}

TEST(Canvas, PressWithSpaceHeldPansEvenOnAField) {
    AppHarness h;
    App& app = launchWith(h, bandFixture());
    Reports reports(app);
    NodeField* field = app.fields.at(app.roots[1].id);
    Drags drags(field);
    app.selected = app.roots[0].id;
    // Set directly on the canvas instead of through a key event, so the test checks only what the
    // press does.
    app.selectionCanvas()->spaceHeld = true;
    Pointer pointer(app);
    QPointF origin = app.scroll->visibleOrigin();

    pointer.press(field->frame().center());
    EXPECT_TRUE(app.selectionCanvas()->isPanning);
    EXPECT_EQ(app.selected, app.roots[0].id); // the field was not selected
    // While panning, nothing on the canvas takes focus and the view keeps the keyboard.
    EXPECT_EQ(app.canvas->focusItem(), nullptr);
    EXPECT_TRUE(app.scroll->hasFocus());
    pointer.moveBy(QPoint(-40, 0));
    // The expected shift equals the move with its sign reversed, so this check assumes the launch
    // magnification is 1.
    EXPECT_NEAR(app.scroll->visibleOrigin().x() - origin.x(), 40, 0.5);
    // Letting go of Space during the drag does not end the pan.
    app.selectionCanvas()->spaceHeld = false;
    pointer.moveBy(QPoint(-40, 0));
    EXPECT_NEAR(app.scroll->visibleOrigin().x() - origin.x(), 80, 0.5);
    pointer.releaseHere();
    EXPECT_FALSE(app.selectionCanvas()->isPanning);
    // The field never treated the press as its own, so it reported no drag.
    EXPECT_TRUE(drags.reports.empty());
    EXPECT_EQ(reports.panStarts, 1);
}

TEST(Canvas, PressSelectsAndFocusesAFieldWithoutMovingIt) {
    AppHarness h;
    App& app = launchWith(h, bandFixture());
    NodeField* field = app.fields.at(app.roots[1].id);
    Drags drags(field);
    Pointer pointer(app);
    pointer.press(field->frame().center());
    pointer.release(field->frame().center());
    EXPECT_EQ(app.selected, app.roots[1].id);
    EXPECT_EQ(field->backgroundColor(), selectedBackground);
    EXPECT_EQ(app.canvas->focusItem(), field);
    // A single press gives the field the keyboard but does not open its text editor.
    EXPECT_FALSE(field->editor()); // focused, not editing
    EXPECT_TRUE(drags.reports.empty());
}

TEST(Canvas, FieldBecomesAMoveBeyondFivePoints) {
    AppHarness h;
    App& app = launchWith(h, bandFixture());
    NodeField* field = app.fields.at(app.roots[1].id);
    Drags drags(field);
    Pointer pointer(app);
    pointer.press(field->frame().center());
    pointer.moveBy(QPoint(3, 4)); // exactly 5
    EXPECT_TRUE(drags.reports.empty());
    // Together with the first move this is (4, 4) from the press, about 5.66 points, past the
    // 5-point threshold. It gives the first report, which is not finished.
    pointer.moveBy(QPoint(1, 0));
    ASSERT_EQ(drags.reports.size(), 1u);
    EXPECT_FALSE(drags.reports[0].second);
    pointer.moveBy(QPoint(-4, -4)); // back at the start: ignored, still a move
    EXPECT_EQ(drags.reports.size(), 1u);
    pointer.moveBy(QPoint(30, 20));
    ASSERT_EQ(drags.reports.size(), 2u);
    pointer.releaseHere();
    ASSERT_EQ(drags.reports.size(), 3u);
    EXPECT_TRUE(drags.reports[2].second);
    // In window coordinates: the first report 4 right and 4 down of the press, the last 30
    // right and 20 down of it.
    EXPECT_EQ(drags.reports[1].first - drags.reports[0].first, QPointF(26, 16));
    // The release at the last point reports that point again, now marked finished.
    EXPECT_EQ(drags.reports[2].first, drags.reports[1].first);
}

TEST(Canvas, DoubleClickEditsAtTheClickPoint) {
    AppHarness h;
    App& app = launchWith(h, {node("abcdefgh")});
    NodeField* field = app.fields.at(app.roots[0].id);
    Drags drags(field);
    Pointer pointer(app);
    QRectF box = field->frame();

    // 10 points inside the right edge lies after the last character, so the caret lands at 8, the
    // length of "abcdefgh".
    pointer.doubleClick(QPointF(box.right() - 10, box.center().y()));
    EXPECT_EQ(app.selected, app.roots[0].id);
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->editor()->textCursor().position(), 8); // after the text, where clicked
    // Closes the first session, so the second double click opens a new one and places the caret
    // anew.
    field->endEditing();
    pointer.doubleClick(QPointF(box.left() + 2, box.center().y()));
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->editor()->textCursor().position(), 0);
    // A press anywhere on the field being edited, its margin too, goes to the text; its
    // drags select text and never move the node.
    pointer.press(QPointF(box.left() + 2, box.center().y()));
    EXPECT_TRUE(field->isEditing());
    pointer.moveBy(QPoint(60, 0));
    pointer.releaseHere();
    // The drag selected text inside the editor, and the field reported no move.
    EXPECT_TRUE(drags.reports.empty());
}

TEST(Canvas, DeleteOnTheFocusedFieldReportsDelete) {
    AppHarness h;
    App& app = launchWith(h, {node("abc")});
    NodeField* field = app.fields.at(app.roots[0].id);
    int deletes = 0;
    field->onDelete = [&] {
        ++deletes;
    };
    Pointer pointer(app);
    pointer.press(field->frame().center());
    pointer.release(field->frame().center());
    // Sent from the program, so the application's key monitor (which deletes the node itself)
    // leaves them to the field.
    auto fieldKey = [&](Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // The key goes to the view, which hands it to the focused field.
        QApplication::sendEvent(app.scroll, &press);
    };
    fieldKey(Qt::Key_Delete);
    fieldKey(Qt::Key_Backspace);
    // Delete and Backspace are both reported as a delete of the focused, non-editing field.
    EXPECT_EQ(deletes, 2);
    // Other keys are not the field's.
    fieldKey(Qt::Key_A);
    EXPECT_EQ(deletes, 2);
    // While its text is edited, Backspace deletes a character instead.
    field->beginEditing(QPointF(200, 22));
    QTest::keyClick(app.scroll, Qt::Key_End);
    QTest::keyClick(app.scroll, Qt::Key_Backspace);
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(field->stringValue().toStdString(), "ab");
}

TEST(Canvas, EditorReportsToTheTextDelegate) {
    AppHarness h;
    App& app = launchWith(h, {node("abc"), node("other")});
    NodeField* field = app.fields.at(app.roots[0].id);
    std::vector<std::string> log;
    bool handle = false;
    auto delegate = std::make_shared<NodeFieldDelegate>();
    delegate->didBeginEditing = [&](NodeField& f) {
        EXPECT_EQ(&f, field);
        log.push_back("begin:" + f.stringValue().toStdString());
    };
    delegate->didChange = [&](NodeField& f) {
        log.push_back("change:" + f.stringValue().toStdString());
    };
    delegate->doCommand = [&](NodeField&, EditorCommand command) {
        log.push_back("command:" + std::to_string(static_cast<int>(command)));
        return handle;
    };
    field->delegate = delegate;

    // With the whole text selected, the first typed key replaces "abc". The first edit is reported
    // as begin:x and then change:x.
    field->beginEditing();    // the whole text selected
    EXPECT_TRUE(log.empty()); // opening the editor is no edit yet
    QTest::keyClicks(app.scroll, "xy");
    EXPECT_EQ(log, (std::vector<std::string>{"begin:x", "change:x", "change:xy"}));

    log.clear();
    handle = true;
    QTest::keyClick(app.scroll, Qt::Key_Return);
    QTest::keyClick(app.scroll, Qt::Key_Tab);
    QTest::keyClick(app.scroll, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(app.scroll, Qt::Key_Backtab, Qt::ShiftModifier);
    // The cast values show Return as 0 and Tab as 1, and Shift-Tab and Backtab with Shift both as
    // 2. Because the delegate returned true, none of them inserted anything.
    EXPECT_EQ(log, (std::vector<std::string>{"command:0", "command:1", "command:2", "command:2"}));
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->stringValue().toStdString(), "xy"); // no line break, no tab

    // Unhandled, Return ends editing; the typed text stays in the field.
    handle = false;
    QTest::keyClick(app.scroll, Qt::Key_Return);
    EXPECT_FALSE(field->editor());
    EXPECT_EQ(field->stringValue().toStdString(), "xy");
    // Ending the session keeps the keyboard on the field.
    EXPECT_EQ(app.canvas->focusItem(), field);

    // A new session reports its beginning again; pressing another field ends it.
    field->beginEditing();
    QTest::keyClicks(app.scroll, "z");
    EXPECT_EQ(log.back(), "change:z");
    // The second session replaced "xy" with "z" and reported its beginning once.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("begin:z")), 1);
    NodeField* other = app.fields.at(app.roots[1].id);
    // Two temporary Pointers, each starting with no buttons held; the release on the other field
    // ends the edit and keeps "z".
    Pointer(app).press(other->frame().center());
    Pointer(app).release(other->frame().center());
    EXPECT_FALSE(field->editor());
    EXPECT_EQ(field->stringValue().toStdString(), "z");
}

// invoke only calls the callback when one is set; with none it does nothing, and with one it calls
// it once per invoke.
TEST(NodeDetailButton, InvokeCallsTheCallbackWhenThereIsOne) {
    NodeDetailButton button(QRectF(0, 0, 24, 20));
    EXPECT_FALSE(button.callback);
    button.invoke(); // nothing happens
    int calls = 0;
    button.callback = [&] {
        ++calls;
    };
    button.invoke();
    EXPECT_EQ(calls, 1);
}
