/*
 * Checks how App draws a map onto its canvas. launchWith builds the roots, and render places a
 * NodeField for each visible node, with a materials button and a microphone button beneath it. It
 * also adds ConnectorItems from each parent to its children and a BadgeItem for each folded node
 * with children, and sizes the scene around them. The tests read items back through canvasItems,
 * drive the mouse through Pointer, and compare shownPixels from partial and whole repaints. The
 * last test checks that a redraw started from an item's own handler runs once and leaves one field
 * per visible node.
 */
#include "CanvasEvents.hpp"
#include "ShownPixels.hpp"

#include "aids/GiraffeFloat.hpp"
#include "editor/Appearance.hpp"
#include "editor/BadgeItem.hpp"
#include "editor/ConnectorItem.hpp"
#include "editor/FieldEditor.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "materials/NodeDetailButton.hpp"

#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <functional>

using namespace pondril;
using namespace pondril::test;

namespace {

// Finds a detail button by its exact top-left corner and returns null when none matches. The
// materials button starts at the field's bottom-left, and the microphone starts 26 left of the
// field's right edge.
NodeDetailButton* buttonAt(App& app, QPointF topLeft) {
    for (NodeDetailButton* button : canvasItems<NodeDetailButton>(app))
        if (button->frame().topLeft() == topLeft)
            return button;
    return nullptr;
}

// The exact background of a selected field, checked by the highlight and click tests.
const QColor selectedBackground = QColor::fromRgbF(0.8f, 0.91f, 0.85f, 1.0f);

} // namespace

TEST(MapDrawing, EmptyMapDrawsNothingAndKeepsTheSmallestCanvas) {
    AppHarness h;
    App& app = launchWith(h, {});
    EXPECT_TRUE(app.fields.empty());
    EXPECT_TRUE(canvasItems<QGraphicsItem>(app).empty());
    // With no nodes the scene keeps its smallest size, 5000 by 4600.
    EXPECT_EQ(app.scroll->sceneRect(), QRectF(0, 0, 5000, 4600));
}

TEST(MapDrawing, LeafRootGetsItsFieldButtonsAndCanvasSize) {
    AppHarness h;
    App& app = launchWith(h, {node("一个念头")});
    ASSERT_EQ(app.fields.size(), 1u);
    NodeField* field = app.fields.at(app.roots[0].id);
    EXPECT_EQ(field->frame(), QRectF(4056, 4064, 236, 44));
    EXPECT_EQ(field->stringValue().toStdString(), "一个念头");
    EXPECT_EQ(field->placeholder().toStdString(), "写下一个念头…");
    EXPECT_TRUE(field->isEditable());
    EXPECT_EQ(field->font().pixelSize(), 14);
    EXPECT_EQ(field->font().weight(), QFont::Medium);
    EXPECT_EQ(field->textColor(), labelColor());

    // The buttons start at y 4108, the field's top 4064 plus its height 44.
    NodeDetailButton* materials = buttonAt(app, {4056, 4108});
    ASSERT_TRUE(materials);
    EXPECT_EQ(materials->frame().size(), QSizeF(206, 20));
    EXPECT_EQ(materials->title().toStdString(), "▸ 资料");
    EXPECT_EQ(materials->contentTint(), app.green);
    // The microphone starts at 4292 - 26 = 4266 and is 24 wide, so it ends 2 short of the field's
    // right edge.
    NodeDetailButton* microphone = buttonAt(app, {4056 + 236 - 26, 4108});
    ASSERT_TRUE(microphone);
    EXPECT_EQ(microphone->frame().size(), QSizeF(24, 20));
    EXPECT_TRUE(microphone->title().isEmpty());
    EXPECT_EQ(microphone->symbol(), "mic");
    EXPECT_EQ(microphone->contentTint(), app.green);
    EXPECT_EQ(microphone->accessibilityDescription().toStdString(), "语音输入");
    EXPECT_EQ(microphone->toolTip().toStdString(), "点击说话，再次点击停止；也可选中节点长按空格");

    EXPECT_TRUE(canvasItems<ConnectorItem>(app).empty());
    EXPECT_TRUE(canvasItems<BadgeItem>(app).empty());
    // The scene reaches beyond the farthest field: width 4292 + 100 + 4000, height 4064 + 120 +
    // 4000.
    EXPECT_EQ(app.scroll->sceneRect(), QRectF(0, 0, 4056 + 236 + 100 + 4000, 4064 + 120 + 4000));
}

TEST(MapDrawing, ChildrenAreJoinedToTheirParentByCurves) {
    AppHarness h;
    App& app = launchWith(h, {node("root", {node("a"), node("b")})});
    const Thought& root = app.roots[0];
    // The root is centred on its children: their middles at 4086 and 4178 average 4132, which is
    // 4110 + 22.
    EXPECT_EQ(app.fields.at(root.id)->frame().top(), 4040 + 70);
    EXPECT_EQ(app.fields.at(root.id)->font().weight(), QFont::Medium);
    NodeField* a = app.fields.at(root.children[0].id);
    NodeField* b = app.fields.at(root.children[1].id);
    EXPECT_EQ(a->frame(), QRectF(4346, 4064, 236, 44));
    EXPECT_EQ(b->frame(), QRectF(4346, 4156, 236, 44));
    EXPECT_EQ(a->font().weight(), QFont::Normal);

    auto connectors = canvasItems<ConnectorItem>(app);
    ASSERT_EQ(connectors.size(), 2u);
    std::vector<double> ends;
    for (ConnectorItem* connector : connectors) {
        QPainterPath path = connector->path();
        // One move followed by one cubic curve, which Qt stores as three elements.
        ASSERT_EQ(path.elementCount(), 4); // move, then one cubic: two controls and the end
        QPointF start = path.elementAt(0), c1 = path.elementAt(1), c2 = path.elementAt(2),
                end = path.elementAt(3);
        EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);
        // Each curve leaves the root's right middle at (4292, 4132). Its controls sit 28 out
        // horizontally from each end, so it leaves and enters flat, and it ends at the child's
        // left edge, 4346.
        EXPECT_EQ(start, QPointF(4056 + 236, 4110 + 22));
        EXPECT_EQ(c1, start + QPointF(28, 0));
        EXPECT_EQ(c2, end - QPointF(28, 0));
        EXPECT_EQ(end.x(), 4346);
        ends.push_back(end.y());
    }
    // Sorted because the connectors come back in no fixed order.
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<double>{4064 + 22, 4156 + 22}));
    EXPECT_EQ(ConnectorItem::strokeColor(), QColor::fromRgbF(0.72f, 0.82f, 0.76f, 1.0f));

    // Outline mode: rows, wider boxes, no connectors.
    app.outline = true;
    app.render();
    EXPECT_TRUE(canvasItems<ConnectorItem>(app).empty());
    // In outline mode each node takes a 620-wide row; child b is two rows below the root (2 x 78 =
    // 156) and indented 30.
    EXPECT_EQ(app.fields.at(root.id)->frame(), QRectF(4048, 4054, 620, 44));
    EXPECT_EQ(app.fields.at(root.children[1].id)->frame(), QRectF(4078, 4054 + 156, 620, 44));
}

// The links of a big branch run far past the view, and are stroked only where they may show.
// Whatever part of the view repaints, the view must show the very pixels of a whole repaint.
TEST(MapDrawing, LongLinksShowTheSamePixelsWhateverPartOfTheViewRepaints) {
    AppHarness h;
    std::vector<Thought> leaves;
    // Sixty leaves make the branch far taller than the view, so its links run past the top and
    // bottom.
    for (int i = 0; i < 60; ++i)
        leaves.push_back(node("leaf " + std::to_string(i)));
    App& app = launchWith(h, {node("root", {node("big", std::move(leaves)), node("last")})});
    app.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window));
    // Hides the floating overlays so the captured pixels hold only the canvas.
    for (auto* giraffe : app.window->findChildren<GiraffeFloat*>())
        giraffe->hide();
    QWidget* viewport = app.scroll->viewport();

    // Up the links from "big" to its first leaves, at zooms that stroke them wider than a pixel
    // (Qt draws thinner strokes with a line stepper of its own, whose clipping may move an
    // edge pixel's shade by a few levels).
    const QRectF big = app.fields.at(app.roots[0].children[0].id)->frame();
    for (double zoom : {1.0, 2.0, 0.8}) {
        SCOPED_TRACE(zoom);
        app.setZoom(zoom);
        // Centres the view just right of big's edge and 1000 above its middle, where only links
        // pass.
        app.scroll->centerOn(big.right() + 27, big.center().y() - 1000);
        QApplication::processEvents();
        viewport->repaint();
        const QImage whole = shownPixels(viewport);
        // The view's middle lies in the gap between "big" and its leaves, where only links are.
        int linked = 0;
        const int middle = whole.width() / 2;
        for (int y = 0; y < whole.height(); ++y) {
            bool inked = false;
            for (int x = middle - 8; x <= middle + 8; ++x)
                inked |= whole.pixel(x, y) != qRgb(255, 255, 255);
            linked += inked;
        }
        ASSERT_GT(linked, whole.height() * 9 / 10);

        // Repainting in 30-pixel tiles strokes every link through many small clips, and the result
        // must match the single whole repaint exactly.
        constexpr int tile = 30;
        for (int y = 0; y < viewport->height(); y += tile)
            for (int x = 0; x < viewport->width(); x += tile)
                viewport->repaint(x, y, tile, tile);
        EXPECT_EQ(shownPixels(viewport), whole);
    }
}

// Below 100 % a card's edge covers part of a pixel outside its frame. When the card's look
// changes or the card moves, the view repaints only what changed, and must still show the
// very pixels of a whole repaint there.
TEST(MapDrawing, CardEdgesAtSmallZoomsShowWhatAWholeRepaintShows) {
    AppHarness h;
    std::vector<Thought> children;
    for (int i = 0; i < 12; ++i)
        children.push_back(node("child " + std::to_string(i)));
    App& app = launchWith(h, {node("root", std::move(children)), node("second")});
    app.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window));
    for (auto* giraffe : app.window->findChildren<GiraffeFloat*>())
        giraffe->hide();
    QWidget* viewport = app.scroll->viewport();
    // Each change alters one card's look or moves cards, leaving the view to repaint only the
    // parts that changed.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a selected card",
         [&] {
             app.selected = app.roots[0].children[3].id;
             app.highlight();
         }},
        {"the selection moving on",
         [&] {
             app.selected = app.roots[0].children[7].id;
             app.highlight();
         }},
        {"cards moving down",
         [&] {
             app.selected = app.roots[0].children[1].id;
             app.addSibling();
         }},
        {"cards moving up",
         [&] {
             // Undoing the added sibling moves the cards back up.
             app.undoAction();
         }},
    };
    // All three zooms are below 100 %, where a card's edge spills into a partly covered pixel.
    for (double zoom : {0.12, 0.33, 0.57}) {
        SCOPED_TRACE(zoom);
        app.setZoom(zoom);
        app.scroll->centerOn(app.fields.at(app.roots[0].children[4].id)->frame().center());
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(name);
            QApplication::processEvents();
            // A whole repaint first, so that any mismatch afterwards comes from the change.
            viewport->repaint();
            change();
            QApplication::processEvents(); // the repaint of what changed
            const QImage shown = shownPixels(viewport);
            viewport->repaint();
            const QImage whole = shownPixels(viewport);
            // Counts pixels where the partial repaint differs from the whole one.
            int stale = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    stale += shown.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(stale, 0) << "pixels left as they were before the change";
        }
    }
}

TEST(MapDrawing, FoldedNodeShowsItsCountAndNoChildren) {
    AppHarness h;
    Thought folded = node("folded", {node("x", {node("deep")}), node("y"), node("z")});
    folded.folded = true;
    Thought foldedLeaf = node("leaf");
    foldedLeaf.folded = true;
    App& app = launchWith(h, {folded, foldedLeaf});
    // Only the two roots get fields; no child of the folded node is drawn.
    EXPECT_EQ(app.fields.size(), 2u);
    for (const Thought& child : app.roots[0].children)
        EXPECT_FALSE(app.fields.count(child.id));
    auto badges = canvasItems<BadgeItem>(app);
    ASSERT_EQ(badges.size(), 1u);
    // The badge counts direct children only: x, y and z, not x's own child.
    EXPECT_EQ(badges[0]->text().toStdString(), "+3");
    EXPECT_EQ(badges[0]->textColor(), app.green);
    QRectF box = app.fields.at(app.roots[0].id)->frame();
    // The badge sits 7 right of the field and 12 below its top, 40 by 20. The folded leaf has no
    // children, so it gets no badge.
    EXPECT_EQ(badges[0]->frame(), QRectF(box.right() + 7, box.top() + 12, 40, 20));
    // Four buttons for the two visible nodes, none for hidden ones.
    EXPECT_EQ(canvasItems<NodeDetailButton>(app).size(), 4u);
}

TEST(MapDrawing, MaterialsButtonsShowTheNodesMaterials) {
    AppHarness h;
    Thought marked = node("marked");
    marked.revisit = true;
    marked.note = "note";
    marked.attachments = std::vector<Attachment>(1);
    Thought files = node("files");
    files.attachments = std::vector<Attachment>(2);
    Thought emptyNote = node("empty");
    emptyNote.note = "";
    App& app = launchWith(h, {marked, files, emptyNote});
    auto title = [&](const Thought& t) {
        QRectF box = app.fields.at(t.id)->frame();
        return buttonAt(app, box.bottomLeft())->title().toStdString();
    };
    // The title joins the revisit mark, the note label and the attachment count.
    EXPECT_EQ(title(app.roots[0]), "◌ 待延展 · ▸ 备注 · 1 个附件");
    EXPECT_EQ(title(app.roots[1]), "▸ 备注 · 2 个附件");
    // With no mark and no attachments the button shows the plain materials label, even though an
    // empty note is set.
    EXPECT_EQ(title(app.roots[2]), "▸ 资料");
}

TEST(MapDrawing, FieldsHoldExactlyTheVisibleNodesAfterEveryRender) {
    AppHarness h;
    App& app = launchWith(h, {node("r", {node("a", {node("a1")}), node("b")})});
    EXPECT_EQ(app.fields.size(), 4u);
    // A copy of the id-to-field map, to check which items survive the next render.
    const std::unordered_map<Uuid, NodeField*> before = app.fields;

    app.roots[0].children[0].folded = true;
    // Folding a makes a1 invisible, so its field goes and three remain.
    app.render();
    EXPECT_EQ(app.fields.size(), 3u);
    EXPECT_FALSE(app.fields.count(app.roots[0].children[0].children[0].id));
    auto onCanvas = canvasItems<NodeField>(app);
    EXPECT_EQ(onCanvas.size(), 3u);
    std::set<NodeField*> now;
    for (auto& [id, field] : app.fields) {
        now.insert(field);
        // Fields of nodes that are still visible keep the same item after the render.
        EXPECT_EQ(field, before.at(id)); // nodes that did not change keep their items
    }
    for (NodeField* field : onCanvas)
        EXPECT_TRUE(now.count(field));
}

TEST(MapDrawing, HighlightPaintsEverySelectedNodeAlike) {
    AppHarness h;
    App& app = launchWith(h, {node("a"), node("b"), node("c")});
    app.selected = app.roots[0].id;
    app.selectedIDs = {app.roots[0].id, app.roots[2].id};
    // Every id in selectedIDs is painted, not only the primary selection.
    app.highlight();
    for (int i = 0; i < 3; ++i) {
        NodeField* field = app.fields.at(app.roots[i].id);
        bool selected = i != 1;
        // A selected field has a 2-wide border; the border colour stays green everywhere, shown
        // only when the width is nonzero.
        EXPECT_EQ(field->borderWidth(), selected ? 2 : 0) << i;
        EXPECT_EQ(field->borderColor(), app.green);
        EXPECT_EQ(field->backgroundColor(), selected ? selectedBackground : calibratedWhite(0.96f));
    }
    // A render keeps the selection and its look.
    app.render();
    EXPECT_EQ(app.fields.at(app.roots[2].id)->backgroundColor(), selectedBackground);
}

TEST(MapDrawing, ItemCallbacksSelectTheirNode) {
    AppHarness h;
    App& app = launchWith(h, {node("a"), node("b")});
    Pointer pointer(app);
    QRectF b = app.fields.at(app.roots[1].id)->frame();

    // The materials button of "b".
    pointer.press(b.bottomLeft() + QPointF(20, 10));
    pointer.release(b.bottomLeft() + QPointF(20, 10));
    EXPECT_EQ(app.selected, app.roots[1].id);
    EXPECT_EQ(app.fields.at(app.roots[1].id)->backgroundColor(), selectedBackground);

    // The microphone of "a".
    QRectF a = app.fields.at(app.roots[0].id)->frame();
    // This point lies inside a's microphone, which spans from 26 to 2 left of the right edge.
    pointer.press(QPointF(a.right() - 14, a.bottom() + 10));
    pointer.release(QPointF(a.right() - 14, a.bottom() + 10));
    EXPECT_EQ(app.selected, app.roots[0].id);

    // A button that is released elsewhere is not clicked.
    pointer.press(b.bottomLeft() + QPointF(20, 10));
    // Releasing 200 below the press misses the button, so the selection stays on a.
    pointer.release(b.bottomLeft() + QPointF(20, 200));
    EXPECT_EQ(app.selected, app.roots[0].id);
}

TEST(MapDrawing, PreviewedRecordIsDrawnButCannotBeEdited) {
    AppHarness h;
    Thought folded = node("folded", {node("x")});
    folded.folded = true;
    App& app = h.launch();
    // The roots are set directly and deletedPath is set before the render, so the render draws
    // read-only fields.
    app.roots = {folded};
    app.deletedPath = h.storage() / "RecentlyDeleted" / "x.json";
    app.render();
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.window));
    NodeField* field = app.fields.at(app.roots[0].id);
    EXPECT_FALSE(field->isEditable());
    // Preview still draws the badge and both buttons.
    EXPECT_EQ(canvasItems<BadgeItem>(app).size(), 1u);
    EXPECT_EQ(canvasItems<NodeDetailButton>(app).size(), 2u);

    // A double click opens the text for selecting, not for typing.
    Pointer(app).doubleClick(field->frame().center());
    ASSERT_TRUE(field->isEditing());
    // Typed keys reach the open editor, but the text stays as it was.
    QTest::keyClicks(app.scroll, "zz");
    EXPECT_EQ(field->stringValue().toStdString(), "folded");
}

TEST(MapDrawing, FocusEditsTheSelectedNodeAndScrollsItIntoView) {
    AppHarness h;
    Thought folded = node("folded", {node("hidden")});
    folded.folded = true;
    Forest roots;
    for (int i = 0; i < 30; ++i)
        roots.push_back(node("n" + std::to_string(i)));
    roots.push_back(folded);
    App& app = launchWith(h, roots);

    // Under a folded ancestor: nothing changes.
    app.selected = app.roots.back().children[0].id;
    app.focus();
    EXPECT_EQ(app.canvas->focusItem(), nullptr);
    for (auto& [id, field] : app.fields)
        EXPECT_FALSE(field->editor());

    const Thought& far = app.roots[29];
    app.selected = far.id;
    app.focus();
    NodeField* field = app.fields.at(far.id);
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->editor()->textCursor().selectedText().toStdString(), "n29");
    // Editing n29 scrolls the view so the field shows with 40 to spare on every side.
    EXPECT_TRUE(app.scroll->visibleRect().contains(field->frame().adjusted(-40, -40, 40, 40)));
}

TEST(MapDrawing, RedrawingFromAnItemsOwnHandlerIsSafe) {
    // Each way an item's handler can end up redrawing the map while it still runs.
    enum Source { Press, DeleteKey, EditorReturn, ButtonClick, DragRelease };
    for (Source source : {Press, DeleteKey, EditorReturn, ButtonClick, DragRelease}) {
        AppHarness h;
        App& app = launchWith(h, {node("a"), node("b")});
        NodeField* field = app.fields.at(app.roots[0].id);
        QRectF box = field->frame();
        int redraws = 0;
        // Removes the last root and renders again while the item's handler is still on the stack.
        auto redraw = [&] {
            ++redraws;
            app.roots.pop_back();
            app.render();
        };
        Pointer pointer(app);
        switch (source) {
        case Press: // the field goes on to take the focus after reporting the press
            field->onSelect = redraw;
            pointer.press(box.center());
            pointer.release(box.center());
            break;
        case DeleteKey:
            field->onDelete = redraw;
            // The click selects a and gives its field the keyboard before the Delete key is sent.
            pointer.press(box.center());
            pointer.release(box.center());
            {
                // Sent from the program, so the key monitor leaves it to the field.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                QApplication::sendEvent(app.scroll, &press);
            }
            break;
        case EditorReturn: {
            // A delegate whose doCommand redraws, which the editor calls when Return is pressed.
            auto delegate = std::make_shared<NodeFieldDelegate>();
            delegate->doCommand = [&](NodeField&, EditorCommand) {
                redraw();
                return true;
            };
            field->delegate = delegate;
            field->beginEditing();
            QTest::keyClicks(app.scroll, "x");
            QTest::keyClick(app.scroll, Qt::Key_Return);
            break;
        }
        case ButtonClick:
            buttonAt(app, box.bottomLeft())->callback = redraw;
            pointer.press(box.bottomLeft() + QPointF(10, 10));
            pointer.release(box.bottomLeft() + QPointF(10, 10));
            break;
        case DragRelease:
            // finished is true only on release; moving 40 by 40 after the press makes it a drag.
            field->onDrag = [&](const QPointF&, bool finished) {
                if (finished)
                    redraw();
            };
            pointer.press(box.center());
            pointer.move(box.center() + QPointF(40, 40));
            pointer.release(box.center() + QPointF(40, 40));
            break;
        }
        // The handler ran exactly once, and afterwards only a keeps a field.
        EXPECT_EQ(redraws, 1) << source;
        EXPECT_EQ(app.fields.size(), 1u) << source;
        // The drawing whose handler ran goes once control is back in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(canvasItems<NodeField>(app).size(), 1u) << source;
    }
}
