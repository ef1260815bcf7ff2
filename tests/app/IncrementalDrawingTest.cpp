// A map redrawn after commands shows exactly what a drawing of the same map made from nothing
// shows, and keeps the items of nodes that did not change.
#include "CanvasEvents.hpp"
#include "MapFixture.hpp"
#include "PaintCounter.hpp"
#include "WholeDrawing.hpp"

#include "editor/BadgeItem.hpp"
#include "editor/ConnectorItem.hpp"
#include "editor/DrawnMap.hpp"
#include "editor/FieldEditor.hpp"
#include "editor/MapChunk.hpp"
#include "editor/MapLayout.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "editor/Tree.hpp"
#include "materials/NodeDetailButton.hpp"
#include "platform/QtGeometry.hpp"
#include "support/Synthetic.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

using namespace pondril;
using namespace pondril::test;

namespace {

// A labelled action on the fixture; the label names the check that follows it.
struct Step {
    std::string name;
    std::function<void(MapFixture&)> run;
};

// Sets the primary selection and refreshes highlights, leaving selectedIDs as they were.
Step select(const std::string& name) {
    return {"select " + name, [name](MapFixture& f) {
                f.app().selected = f.id.at(name);
                f.app().highlight();
            }};
}

// Wraps a no-argument App command as a step.
Step command(const std::string& name, void (App::*action)()) {
    return {name, [action](MapFixture& f) {
                (f.app().*action)();
            }};
}

// Types `text` into the selected node's field, as its editor does, ending with Return.
Step type(const std::string& text) {
    // The typed text becomes a name in f.id for the selected node, so later steps can select it by
    // that text.
    return {"type " + text, [text](MapFixture& f) {
                App& app = f.app();
                // Focusing the selected node opens its editor, which the step requires.
                app.focus();
                NodeField* field = app.fields.at(*app.selected);
                ASSERT_TRUE(field->editor());
                field->editor()->setPlainText(QString::fromStdString(text));
                f.id[text] = *app.selected;
            }};
}

// Changes the node straight in app.roots, outside any command, so render is called to show it; the
// revisit mark is set along with the note.
Step setNote(const std::string& name) {
    return {"note on " + name, [name](MapFixture& f) {
                mutate(f.app().roots, f.id.at(name), [](Thought& t) {
                    t.note = "a note";
                    t.revisit = true;
                });
                f.app().render();
            }};
}

// Drops one named node relative to another.
Step drop(const std::string& dragged, const std::string& target, DropPosition position) {
    return {"drop " + dragged + " on " + target, [=](MapFixture& f) {
                f.app().dropNode(f.id.at(dragged), f.id.at(target), position);
            }};
}

// The first name becomes the primary selection; `names` must not be empty.
Step selectAll(std::vector<std::string> names) {
    return {"select several", [names](MapFixture& f) {
                std::set<Uuid> ids;
                for (const std::string& n : names)
                    ids.insert(f.id.at(n));
                f.app().selected = f.id.at(names.front());
                f.app().selectedIDs = ids;
                f.app().highlight();
            }};
}

// A named list of steps run on one fresh map.
struct Sequence {
    std::string name;
    std::vector<Step> steps;
};

} // namespace

TEST(IncrementalDrawing, EverySequenceOfCommandsDrawsWhatAWholeDrawingDraws) {
    const Step addChild = command("add child", &App::addChild);
    const Step addSibling = command("add sibling", &App::addSibling);
    const Step promote = command("promote", &App::promote);
    const Step demote = command("demote", &App::demoteNode);
    const Step fold = command("fold", &App::fold);
    const Step undo = command("undo", &App::undoAction);
    const Step redo = command("redo", &App::redoAction);
    const Step remove = command("delete", &App::deleteNode);
    const Step up = command("move up", &App::moveNodeUp);
    const Step down = command("move down", &App::moveNodeDown);
    const Step toggle = command("outline", &App::toggle);

    // Each sequence runs on its own new map, so their steps do not affect one another.
    const std::vector<Sequence> table = {
        {"add a child to a leaf and to a parent", {select("a1"), addChild, select("a"), addChild}},
        {"type into new nodes", {select("b"), addChild, type("typed"), addSibling, type("more")}},
        {"delete a leaf, then a branch", {select("a2"), remove, select("b"), remove}},
        {"delete the only root", {select("s"), remove, select("r"), remove}},
        {"fold and unfold", {select("a"), fold, select("r"), fold, fold, select("a"), fold}},
        {"move and promote", {select("a2"), up, select("c"), up, up, demote, promote, down}},
        {"undo and redo everything",
         {select("a"), addChild, type("x"), select("b"), remove, select("a1"), fold, undo, undo,
          undo, redo, redo, undo}},
        {"selection and highlight",
         {select("a"), selectAll({"a1", "b1", "t"}), select("c"), selectAll({"r", "s"})}},
        {"materials change the button's title", {setNote("b1"), select("b1"), addSibling}},
        {"drag onto another branch",
         {drop("a", "t", DropPosition::child), drop("c", "a1", DropPosition::before),
          drop("b", "s", DropPosition::root)}},
        {"outline and back", {toggle, select("a"), addChild, toggle}},
        {"a folded parent gains a child", {select("a"), fold, addChild, undo}},
    };

    // Every sequence starts from the forest r(a(a1, a2), b(b1), c) and s(t).
    for (const Sequence& sequence : table) {
        SCOPED_TRACE(sequence.name);
        MapFixture f;
        Forest roots;
        roots.push_back(f.node("r", {f.node("a", {f.node("a1"), f.node("a2")}),
                                     f.node("b", {f.node("b1")}), f.node("c")}));
        roots.push_back(f.node("s", {f.node("t")}));
        f.open(std::move(roots));
        // The opened map is compared before any step, then after each step under its name.
        expectLikeAWholeDrawing(f.app(), "opened");
        for (const Step& step : sequence.steps) {
            step.run(f);
            expectLikeAWholeDrawing(f.app(), step.name);
        }
    }
}

TEST(IncrementalDrawing, RandomCommandsOnABigMapDrawWhatAWholeDrawingDraws) {
    MapFixture f;
    // Unfolded so every node has a field to pick from.
    Forest roots = syntheticForest(600, 3);
    unfoldAll(roots);
    App& app = f.open(std::move(roots));
    // Fixed seed, so every run picks the same nodes and commands.
    std::mt19937 random(7);
    const std::vector<void (App::*)()> commands = {
        &App::addChild,   &App::addSibling, &App::promote,    &App::demoteNode, &App::fold,
        &App::undoAction, &App::redoAction, &App::deleteNode, &App::moveNodeUp, &App::moveNodeDown};
    for (int i = 0; i < 60; ++i) {
        std::vector<Uuid> ids;
        // Ids are sorted so each pick depends only on the seed, not on the order of app.fields.
        for (const auto& [id, field] : app.fields)
            ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        app.selected = ids[random() % ids.size()];
        app.highlight();
        (app.*commands[random() % commands.size()])();
        // A full comparison after every sixth command (5, 11, ..., 59), plus one at the end.
        if (i % 6 == 5)
            expectLikeAWholeDrawing(app, "command " + std::to_string(i));
    }
    expectLikeAWholeDrawing(app, "the end");
}

TEST(IncrementalDrawing, AnAddedNodeLeavesEveryOtherItemInPlace) {
    MapFixture f;
    Forest roots = syntheticForest(2000, 5);
    unfoldAll(roots);
    App& app = f.open(std::move(roots));
    // Every item present before the new child, to find which items are new afterwards.
    std::set<QGraphicsItem*> before;
    for (QGraphicsItem* item : app.canvas->items())
        before.insert(item);

    // A parent with children: the new child pushes every node after it down.
    const Thought& parent = app.roots[0].children[0];
    // The parent must already have children, so the new node lands among existing ones.
    ASSERT_FALSE(parent.children.empty());
    app.selected = parent.id;
    app.addChild();
    const Uuid added = *app.selected;

    // Counts only items not present before; all must be of the kinds a new node brings.
    std::size_t fresh = 0;
    for (QGraphicsItem* item : app.canvas->items()) {
        if (before.count(item))
            continue;
        ++fresh;
        EXPECT_TRUE(item->type() == map_item::NodeFieldType ||
                    item->type() == map_item::DetailButtonType ||
                    item->type() == map_item::ConnectorType ||
                    item->type() == map_item::EditorClipType || // the new node's editor
                    item->type() == QGraphicsTextItem::Type)
            << item->type();
    }
    EXPECT_EQ(fresh, 6u); // its field, two buttons, connector, and editor with its clip
    // The new node's field is a new item, not a reused one.
    EXPECT_FALSE(before.count(app.fields.at(added)));
    EXPECT_TRUE(app.fields.at(added)->isEditing());
    for (const auto& [id, field] : app.fields)
        EXPECT_EQ(field->editor() != nullptr, id == added); // the drawing ended other editing
    expectLikeAWholeDrawing(app, "after the new child");
}

TEST(IncrementalDrawing, NodesTakeTheirClicksWhereTheyShowAfterABigBranchFoldsAndUnfolds) {
    MapFixture f;
    // At zoom 1.0 scene and viewport distances are equal.
    App& app = f.open(wideForest(3000, 4));
    app.setZoom(1.0);
    const Uuid branch = app.roots[0].children[0].id;
    // The sixth of the eight branches, folded in the same pass as the first one unfolds.
    const Uuid later = app.roots[0].children[5].id;
    auto fold = [&](const Uuid& id) {
        app.selected = id;
        app.selectedIDs = {id};
        app.fold();
    };
    auto clicksLand = [&](const std::string& when) {
        SCOPED_TRACE(when);
        // Lets any deferred redraw finish before clicking.
        QCoreApplication::processEvents();
        std::vector<Uuid> ids;
        for (const auto& [id, field] : app.fields)
            ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        ASSERT_GT(ids.size(), 100u);
        Pointer pointer(app);
        // The step of a fortieth of the count samples about 40 nodes; with 2000 fields it is 50,
        // and more than 100 fields keeps it at 2 or above.
        for (std::size_t i = 0; i < ids.size(); i += ids.size() / 40) {
            const QRectF frame = app.fields.at(ids[i])->frame();
            // Scrolls so the field's centre sits 200 right and 150 down in the viewport, where the
            // pointer can reach it.
            app.scroll->scrollToOrigin(frame.center() - QPointF(200, 150));
            // The field's left part: its buttons sit below it, the text at its left.
            const QPointF point(frame.left() + 12, frame.center().y());
            pointer.press(point);
            pointer.release(point);
            EXPECT_EQ(app.selected, ids[i]) << describe(point);
        }
    };
    // Folding the first of eight branches moves every node after it up; unfolding it, in the
    // same pass of the event loop as folding another, moves them down again.
    fold(branch);
    clicksLand("after the fold");
    // Folding the folded branch again unfolds it.
    fold(branch);
    fold(later);
    clicksLand("after the unfold and another fold");
    expectLikeAWholeDrawing(app, "the end");
}

namespace {

// The node at `index` in the map's pre-order.
const Thought& nodeAt(const Forest& roots, std::size_t index) {
    // Pre-order with a stack: roots and children are pushed reversed so the first is popped first,
    // and the walk stops once `index` + 1 nodes are visited; for r(a(a1), b) the order is r, a,
    // a1, b, so index 2 gives a1. An index past the end throws from at().
    std::vector<const Thought*> order;
    std::vector<const Thought*> pending;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        pending.push_back(&*it);
    while (!pending.empty() && order.size() <= index) {
        const Thought* node = pending.back();
        pending.pop_back();
        order.push_back(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(&*it);
    }
    return *order.at(index);
}

// The first branch in pre-order that holds from `least` to `most` nodes.
const Thought* branchOfAbout(const Forest& list, std::size_t least, std::size_t most) {
    // A node's whole branch is tested before its children, so a branch within range is taken even
    // when smaller ones lie inside it; returns nullptr if none fits.
    for (const Thought& node : list) {
        const std::size_t size = countNodes({node});
        if (size >= least && size <= most)
            return &node;
        if (const Thought* found = branchOfAbout(node.children, least, most))
            return found;
    }
    return nullptr;
}

// Unlike select(), also makes the node the only member of selectedIDs.
void selectOnly(App& app, const Uuid& id) {
    app.selected = id;
    app.selectedIDs = {id};
    app.highlight();
}

} // namespace

// Each command of the editor, its undo and its redo, at the top, in the middle and at the end
// of a wide map that many chunks hold, so that the nodes after the change move chunk by chunk
// and in chunks that the change splits.
TEST(IncrementalDrawing, EveryCommandItsUndoAndItsRedoDrawWhatAWholeDrawingDraws) {
    struct Command {
        std::string name;
        std::function<void(App&, const Uuid& at)> run;
    };
    const std::vector<Command> commands = {
        {"Tab",
         [](App& app, const Uuid& at) {
             // The comma operator runs the selection and then the command in one statement.
             selectOnly(app, at), app.addChild();
         }},
        {"Return",
         [](App& app, const Uuid& at) {
             selectOnly(app, at), app.addSibling();
         }},
        {"Delete",
         [](App& app, const Uuid& at) {
             selectOnly(app, at), app.deleteNode();
         }},
        {"Delete of several",
         [](App& app, const Uuid& at) {
             selectOnly(app, at);
             // Adds the last child of the first root and the first child of its second child, so
             // the deletion spans far apart places.
             app.selectedIDs.insert(app.roots[0].children.back().id);
             app.selectedIDs.insert(app.roots[0].children[1].children[0].id);
             app.deleteNode();
         }},
        {"paste of a branch",
         [](App& app, const Uuid& at) {
             // A branch of 20 to 60 nodes, copied and pasted under the node at `at`.
             const Thought* branch = branchOfAbout(app.roots, 20, 60);
             ASSERT_TRUE(branch);
             selectOnly(app, branch->id);
             app.copyNodes();
             selectOnly(app, at);
             app.pasteNodes();
         }},
        {"drop of a branch",
         [](App& app, const Uuid& at) {
             // One of the eight big branches: the nodes between its old and new places move.
             const Uuid branch = app.roots[0].children[3].id;
             if (branch != at)
                 app.dropNode(branch, at, DropPosition::child);
         }},
        {"drop on blank canvas",
         [](App& app, const Uuid& at) {
             // With no target the node becomes a root of its own.
             app.dropNode(at, std::nullopt, DropPosition::root);
         }},
        {"typing",
         [](App& app, const Uuid& at) {
             selectOnly(app, at);
             app.focus();
             NodeField* field = app.fields.at(at);
             ASSERT_TRUE(field->editor());
             // Two edits in a row, each drawn in turn.
             field->editor()->setPlainText("typed here");
             field->editor()->setPlainText("typed here, and more");
         }},
        {"fold",
         [](App& app, const Uuid& at) {
             selectOnly(app, at), app.fold();
         }},
        {"promote",
         [](App& app, const Uuid& at) {
             selectOnly(app, at), app.promote();
         }},
        {"move down",
         [](App& app, const Uuid& at) {
             selectOnly(app, at), app.moveNodeDown();
         }},
    };
    MapFixture f;
    App& app = f.open(wideForest(1500, 4));
    // The node count is taken once; every command ends undone, so the same positions hold for each
    // command.
    const std::size_t nodes = app.fields.size();
    ASSERT_GT(nodes, 1000u);
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        // Near the top, in the middle, and three nodes from the end in pre-order.
        for (std::size_t at : {std::size_t(1), nodes / 2, nodes - 3}) {
            SCOPED_TRACE("at node " + std::to_string(at));
            const Uuid id = nodeAt(app.roots, at).id;
            command.run(app, id);
            expectLikeAWholeDrawing(app, "the command");
            // Undo, redo, undo: the map returns to its state before the command, each stage
            // checked against a whole drawing.
            app.undoAction();
            expectLikeAWholeDrawing(app, "its undo");
            app.redoAction();
            expectLikeAWholeDrawing(app, "its redo");
            app.undoAction();
            expectLikeAWholeDrawing(app, "its undo again");
        }
    }
}

// After edits in the middle of a big map, what the user points at is what the map shows: a
// rubber band catches the nodes inside it, a fit frames them all.
TEST(IncrementalDrawing, RubberBandAndFitFollowTheEditedMap) {
    MapFixture f;
    App& app = f.open(wideForest(3000, 4));
    const Uuid middle = nodeAt(app.roots, app.fields.size() / 2).id;
    selectOnly(app, middle);
    // Edits in the middle, then a deletion near the top that moves every later node.
    app.addChild();
    app.addSibling();
    app.undoAction();
    selectOnly(app, nodeAt(app.roots, 40).id);
    app.deleteNode();

    // A band across the middle of the map, over every depth.
    const MapLayout layout = layoutMap(app.roots, app.outline);
    const double y = layout.nodes[layout.nodes.size() / 2].box.y;
    // A band 2500 wide from x 4000 and 600 high, centred on the middle node's top.
    const QRectF band(4000, y - 300, 2500, 600);
    std::set<Uuid> inside;
    QRectF all;
    for (const PlacedNode& placed : layout.nodes) {
        const QRectF box = toQt(placed.box);
        if (box.intersects(band))
            inside.insert(placed.node->id);
        // `all` grows to the union of every node's box.
        all = all.isNull() ? box : all.united(box);
    }
    ASSERT_GT(inside.size(), 5u);
    app.selectNodesInRect(band);
    EXPECT_EQ(app.selectedIDs, inside);
    // The scroll view's scene matches the new layout's size.
    EXPECT_EQ(app.scroll->sceneRect(), QRectF(0, 0, layout.width, layout.height));

    app.fitMap();
    // After a fit the viewport's centre lies on the map's centre within 2 pixels; m11 is the
    // view's scale, so at 0.25 that allows 8 scene units.
    const QPointF centre = app.scroll->visibleRect().center() - all.center();
    EXPECT_LE(centre.manhattanLength(), 2 / app.scroll->transform().m11())
        << describe(app.scroll->visibleRect()) << " " << describe(all);
}

// A command shows the map it leaves, and nothing halfway through it: no paint comes before
// it is done, such as one with the nodes after a deleted one moved up but the node still
// there.
TEST(IncrementalDrawing, ACommandPaintsOnlyTheMapItLeaves) {
    MapFixture f;
    App& app = f.open(wideForest(3000, 4));
    app.window->show();
    // Only an exposed window paints, so the counts below mean something.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window));
    app.setZoom(1.0);
    // Counts paint events of the map's viewport.
    PaintCounter counter(app.scroll->viewport());
    // A node near the top, so a change there moves most of the map.
    const Uuid top = nodeAt(app.roots, 3).id;
    const std::vector<std::pair<std::string, std::function<void()>>> commands = {
        {"Delete",
         [&] {
             selectOnly(app, top), app.deleteNode();
         }},
        {"its undo",
         [&] {
             app.undoAction();
         }},
        {"Tab",
         [&] {
             selectOnly(app, top), app.addChild();
         }},
        {"its undo",
         [&] {
             app.undoAction();
         }},
        {"drop of a branch",
         [&] {
             app.dropNode(app.roots[0].children[3].id, top, DropPosition::child);
         }},
        {"its undo",
         [&] {
             app.undoAction();
         }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        // Pending paints are flushed before the count is reset.
        QCoreApplication::processEvents();
        counter.paints = 0;
        run();
        // The command itself must not paint while the map is halfway changed.
        EXPECT_EQ(counter.paints, 0) << "a paint before the command was done";
        QCoreApplication::processEvents();
        // The next pass of the event loop paints the finished map at least once.
        EXPECT_GE(counter.paints, 1) << "the map the command left is not painted";
    }
    expectLikeAWholeDrawing(app, "the end");
}
