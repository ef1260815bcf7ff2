/*
 * Tests for the node commands of App: adding, promoting, folding, deleting, undo and redo,
 * inserting a parent, the two node menus and what their items enable. Each test opens a fresh
 * MapFixture on a forest and drives App directly, often through pointers to its member commands.
 * It then checks the map's shape string, the snapshot lists `history` and `future`, the stored
 * copy, the status text and the selection. In a shape, parentheses hold children, "+" marks a
 * folded node and "_" an empty one.
 */
#include "MapFixture.hpp"
#include "MenuChoice.hpp"

#include "editor/Tree.hpp"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace pondril;
using pondril::test::MapFixture;
using pondril::test::chooseItem;

namespace {

// The exact status text every saving command leaves; tests compare it with `x.status()` to prove a
// save happened.
const std::string saved = "已保存到本机 · 图    |    单击选中 · Delete 删除 · Ctrl+Z 恢复 · 双击编辑";
// Planted in the status label before a call; finding it unchanged afterwards shows the call did
// not save.
const std::string marker = "（未保存）";

// A(B(D),E),C+(G)
Forest standardMap(MapFixture& x) {
    // The trailing `true` folds C, giving the shape A(B(D),E),C+(G) that most tests start from.
    return {x.node("A", {x.node("B", {x.node("D")}), x.node("E")}),
            x.node("C", {x.node("G")}, true)};
}

struct MenuItem {
    std::string title;
    bool enabled;
};

// Keeps menu order, because tests index items by position.
std::vector<MenuItem> items(QMenu* menu) {
    std::vector<MenuItem> out;
    for (QAction* a : menu->actions())
        out.push_back({a->text().toStdString(), a->isEnabled()});
    return out;
}

std::vector<bool> enabled(QMenu* menu) {
    std::vector<bool> out;
    for (QAction* a : menu->actions())
        out.push_back(a->isEnabled());
    return out;
}

} // namespace

// Example: promoting the root A changes nothing in the shape, yet the case still expects one
// snapshot, a save and A selected.
TEST(NodeActions, CommandsChangeTheMapTakeOneSnapshotAndSave) {
    struct Case {
        const char* select;
        void (App::*command)();
        const char* expected;
        // Compared with the first character of the selected node's own shape, which is enough
        // because every name is one letter.
        const char* selectedAfter; // "_": the new empty node
    };
    const std::vector<Case> cases = {
        {"C", &App::addChild, "A(B(D),E),C(G,_)", "_"},
        {"E", &App::addChild, "A(B(D),E(_)),C+(G)", "_"},
        {"A", &App::addSibling, "A(B(D),E),_,C+(G)", "_"},
        {"D", &App::addSibling, "A(B(D,_),E),C+(G)", "_"},
        {"B", &App::promote, "A(E),B(D),C+(G)", "B"},
        {"D", &App::promote, "A(B,D,E),C+(G)", "D"},
        {"A", &App::promote, "A(B(D),E),C+(G)", "A"},
        {"E", &App::fold, "A(B(D),E+),C+(G)", "E"},
        {"C", &App::fold, "A(B(D),E),C(G)", "C"},
        {"B", &App::deleteNode, "A(E),C+(G)", "A"},
        {"A", &App::deleteNode, "C+(G)", "C"},
    };
    for (const Case& c : cases) {
        MapFixture x;
        App& app = x.open(standardMap(x));
        // Copied before the command so the single snapshot can be checked against the map as it
        // was.
        const Forest before = app.roots;
        // A redo list that every new snapshot must empty.
        app.future.push_back({});
        app.selected = x.id[c.select];
        (app.*c.command)();

        EXPECT_EQ(x.shape(), c.expected) << c.select;
        ASSERT_EQ(app.history.size(), 1u) << c.select;
        EXPECT_EQ(app.history[0], before) << c.select;
        EXPECT_TRUE(app.future.empty()) << c.select;
        EXPECT_EQ(x.stored(), app.roots) << c.select;
        EXPECT_EQ(x.status(), saved) << c.select;
        ASSERT_TRUE(app.selected) << c.select;
        // Looks the selected id up in the current roots; a null result would mean the selection
        // names a node no longer in the map.
        auto now = thought(*app.selected, app.roots);
        ASSERT_TRUE(now) << c.select;
        EXPECT_EQ(MapFixture::shape({*now}).substr(0, 1), c.selectedAfter) << c.select;
        // Whatever was selected before, the multi-selection must collapse to the one selected
        // node.
        EXPECT_EQ(app.selectedIDs, std::set<Uuid>{*app.selected});
    }
}

TEST(NodeActions, DeleteRemovesNestedSelectionsOnceAndNeverLeavesAnEmptyMap) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.selected = x.id["B"];
    // D lies inside B and G inside the folded C. The expected A(E),C+ shows D is not removed
    // twice, C keeps its fold with no children, and the whole delete is one snapshot.
    app.selectedIDs = {x.id["B"], x.id["D"], x.id["G"]};
    app.deleteNode();
    EXPECT_EQ(x.shape(), "A(E),C+");
    EXPECT_EQ(app.history.size(), 1u);

    // Deleting every root must leave one empty node, selected and saved, rather than an empty
    // forest.
    app.selected = x.id["A"];
    app.selectedIDs = {x.id["A"], x.id["C"]};
    app.deleteNode();
    ASSERT_EQ(x.shape(), "_");
    EXPECT_EQ(app.selected, app.roots[0].id);
    EXPECT_EQ(x.stored(), app.roots);
}

TEST(NodeActions, UndoKeepsTheLatestEightySnapshots) {
    MapFixture x;
    App& app = x.open({x.node("0")});
    // Each checkpoint records the text before it is set, so 81 snapshots hold "0" to "80". Keeping
    // the latest 80 drops "0", which is why the oldest is "1".
    for (int i = 1; i <= 81; ++i) {
        app.checkpoint();
        app.roots[0].text = std::to_string(i);
    }
    ASSERT_EQ(app.history.size(), 80u);
    EXPECT_EQ(app.history.front()[0].text, "1");

    // The first undo goes from "81" back to "80", and each undo also saves, so the stored file
    // follows.
    for (int i = 80; i >= 1; --i) {
        app.undoAction();
        ASSERT_EQ(app.roots[0].text, std::to_string(i));
        ASSERT_EQ(x.stored()[0].text, std::to_string(i));
    }
    EXPECT_TRUE(app.history.empty());
    EXPECT_EQ(app.future.size(), 80u);

    // The 81st undo finds nothing: no change and no save.
    const std::string file = x.h.readLibraryFile();
    app.status->setText(QString::fromStdString(marker));
    app.undoAction();
    EXPECT_EQ(app.roots[0].text, "1");
    EXPECT_EQ(x.status(), marker);
    EXPECT_EQ(x.h.readLibraryFile(), file);
    EXPECT_EQ(app.future.size(), 80u);

    // Redoing all 80 steps walks the text back up to "81" and refills history to its limit.
    for (int i = 2; i <= 81; ++i) {
        app.redoAction();
        ASSERT_EQ(app.roots[0].text, std::to_string(i));
    }
    EXPECT_EQ(x.stored()[0].text, "81");
    EXPECT_EQ(app.history.size(), 80u);
    // A redo with `future` empty must not save either.
    app.status->setText(QString::fromStdString(marker));
    app.redoAction();
    EXPECT_EQ(x.status(), marker);
}

TEST(NodeActions, UndoAndRedoLeaveTheSelectionAndANewSnapshotEmptiesRedo) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.selected = x.id["E"];
    app.addChild();
    const Uuid child = *app.selected;
    // Undo restores the map but keeps `selected` on the child it removed.
    app.undoAction();
    EXPECT_EQ(x.shape(), "A(B(D),E),C+(G)");
    EXPECT_EQ(app.selected, child);
    EXPECT_EQ(x.stored(), app.roots);
    app.redoAction();
    EXPECT_EQ(x.shape(), "A(B(D),E(_)),C+(G)");
    app.undoAction();
    ASSERT_EQ(app.future.size(), 1u);
    // Folding takes a new snapshot, which must clear the one redo step left by the undo.
    app.selected = x.id["A"];
    app.fold();
    EXPECT_TRUE(app.future.empty());
    // With `future` empty the redo does nothing, so A stays folded.
    app.redoAction();
    EXPECT_EQ(x.shape(), "A+(B(D),E),C+(G)");
}

TEST(NodeActions, AddingBesideANodeThatUndoRemovedInsertsNothingButSelectsTheNewId) {
    // Both commands are run against a selection that undo has just removed from the map.
    for (void (App::*command)() : {&App::addChild, &App::addSibling}) {
        MapFixture x;
        App& app = x.open(standardMap(x));
        app.selected = x.id["E"];
        app.addChild();
        app.undoAction(); // the selected child is gone
        const Forest before = app.roots;
        const Uuid gone = *app.selected;
        app.status->setText(QString::fromStdString(marker));
        (app.*command)();
        EXPECT_EQ(app.roots, before);
        // The command still snapshots: the undo moved the first snapshot to `future`, leaving
        // `history` empty, so one entry means a new checkpoint.
        EXPECT_EQ(app.history.size(), 1u);
        ASSERT_TRUE(app.selected);
        EXPECT_NE(*app.selected, gone);
        EXPECT_FALSE(thought(*app.selected, app.roots));
        EXPECT_EQ(x.status(), saved);
    }
}

TEST(NodeActions, PreviewRefusesEveryChangeButStillTogglesTheView) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.selected = x.id["E"];
    // An earlier snapshot is made so that a refused undo can be seen to leave `history` untouched.
    app.addChild();
    app.selected = x.id["E"];
    // With `deletedPath` set, no editing command below may change the map, the snapshots, the
    // status or the file.
    app.deletedPath = x.h.storage() / "RecentlyDeleted" / "x.json";
    app.status->setText(QString::fromStdString(marker));
    const Forest before = app.roots;
    const std::string file = x.h.readLibraryFile();
    const auto history = app.history;

    for (void (App::*command)() : {&App::addChild, &App::addSibling, &App::promote,
                                   &App::deleteNode, &App::fold, &App::undoAction, &App::redoAction,
                                   &App::demoteNode, &App::moveNodeUp, &App::moveNodeDown}) {
        (app.*command)();
        EXPECT_EQ(app.roots, before);
    }
    std::unique_ptr<QMenu> add(app.makeAddNodeMenu());
    EXPECT_EQ(enabled(add.get()), (std::vector<bool>{false, false, false}));
    std::unique_ptr<QMenu> adjust(app.makeAdjustNodeMenu());
    // Only the last adjust item, delete, stays enabled; choosing it still changes nothing, as
    // checked below.
    EXPECT_EQ(enabled(adjust.get()), (std::vector<bool>{false, false, false, false, true}));
    chooseItem(adjust->actions()[4]);
    // A disabled item cannot be chosen, so call the command directly, as a stale menu would.
    QAction stale;
    stale.setData(QString::fromStdString(x.id["E"].toString()));
    app.insertParentNode(&stale);
    EXPECT_EQ(app.roots, before);
    EXPECT_EQ(app.history, history);
    EXPECT_TRUE(app.future.empty());
    EXPECT_EQ(app.selected, x.id["E"]);
    EXPECT_EQ(x.status(), marker);
    EXPECT_EQ(x.h.readLibraryFile(), file);

    // Switching the view stays allowed and records no snapshot.
    app.toggle();
    EXPECT_TRUE(app.outline);
    app.toggle();
    EXPECT_FALSE(app.outline);
    EXPECT_EQ(app.history, history);
}

TEST(NodeActions, MenusNameTheirKeysAndCarryTheSelectedId) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.selected = x.id["E"];
    std::unique_ptr<QMenu> add(app.makeAddNodeMenu());
    std::unique_ptr<QMenu> adjust(app.makeAdjustNodeMenu());
    // Key names appear only in the item text; the actions themselves carry no shortcut, as checked
    // below.
    const std::vector<std::string> addTitles = {"添加子节点    Tab", "添加同级节点    Enter",
                                                "添加父节点"};
    const std::vector<std::string> adjustTitles = {"升一级    Shift+Tab", "降一级（归入上一节点）",
                                                   "同级上移", "同级下移",
                                                   "删除选中节点及子分支    Delete"};
    ASSERT_EQ(add->actions().size(), 3);
    ASSERT_EQ(adjust->actions().size(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items(add.get())[i].title, addTitles[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items(adjust.get())[i].title, adjustTitles[i]);
    const QString upper = QString::fromStdString(x.id["E"].toString());
    // The id's string form is upper case, and every item carries it as its data.
    EXPECT_EQ(upper, upper.toUpper());
    for (QMenu* menu : {add.get(), adjust.get()})
        for (QAction* a : menu->actions()) {
            EXPECT_EQ(a->data().toString(), upper);
            EXPECT_TRUE(a->shortcut().isEmpty());
        }

    // With nothing selected, no item carries data.
    app.selected = std::nullopt;
    std::unique_ptr<QMenu> none(app.makeAdjustNodeMenu());
    for (QAction* a : none->actions())
        EXPECT_FALSE(a->data().isValid());
}

TEST(NodeActions, MenuItemsAreEnabledByTheSelection) {
    struct Case {
        std::vector<const char*> select; // the first is `selected`
        std::vector<bool> add;
        std::vector<bool> adjust;
    };
    // Adjust items in order: promote, demote, up, down, delete. Example: B is the first child of
    // A, so it can be promoted and moved down but not demoted or moved up. Two selected nodes
    // leave only delete, and no selection disables everything.
    const std::vector<Case> cases = {
        {{"A"}, {true, true, true}, {false, false, false, true, true}},
        {{"C"}, {true, true, true}, {false, true, true, false, true}},
        {{"B"}, {true, true, true}, {true, false, false, true, true}},
        {{"E"}, {true, true, true}, {true, true, true, false, true}},
        {{"D"}, {true, true, true}, {true, false, false, false, true}},
        {{"B", "E"}, {false, false, false}, {false, false, false, false, true}},
        {{}, {false, false, false}, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        MapFixture x;
        App& app = x.open(standardMap(x));
        app.selected = std::nullopt;
        if (!c.select.empty())
            app.selected = x.id[c.select[0]];
        for (const char* name : c.select)
            app.selectedIDs.insert(x.id[name]);
        std::unique_ptr<QMenu> add(app.makeAddNodeMenu());
        std::unique_ptr<QMenu> adjust(app.makeAdjustNodeMenu());
        const std::string what = c.select.empty() ? "none" : c.select[0];
        EXPECT_EQ(enabled(add.get()), c.add) << what;
        EXPECT_EQ(enabled(adjust.get()), c.adjust) << what;
        EXPECT_EQ(app.singleNodeSelected(), c.select.size() == 1) << what;
    }
}

// E moves up before B, is then promoted to a root after A, and finally gets a child; each step is
// one snapshot.
TEST(NodeActions, MenuItemsRunTheirCommands) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.selected = x.id["E"];
    chooseItem(std::unique_ptr<QMenu>(app.makeAdjustNodeMenu())->actions()[2]);
    EXPECT_EQ(x.shape(), "A(E,B(D)),C+(G)");
    chooseItem(std::unique_ptr<QMenu>(app.makeAdjustNodeMenu())->actions()[0]);
    EXPECT_EQ(x.shape(), "A(B(D)),E,C+(G)");
    chooseItem(std::unique_ptr<QMenu>(app.makeAddNodeMenu())->actions()[0]);
    EXPECT_EQ(x.shape(), "A(B(D)),E(_),C+(G)");
    EXPECT_EQ(app.history.size(), 3u);
}

TEST(NodeActions, InsertParentKeepsTheBranchAndUnfoldsItsAncestors) {
    MapFixture x;
    App& app =
        x.open({x.node("A", {x.node("B", {x.node("D", {x.node("F")})}, true)}, true), x.node("C")});
    app.selected = x.id["D"];
    std::unique_ptr<QMenu> add(app.makeAddNodeMenu());
    // The item names the node; the selection may have moved on since the menu was built.
    app.selected = x.id["C"];
    // Item 2 of the add menu inserts a parent above the node named in its data, not above the
    // current selection.
    chooseItem(add->actions()[2]);

    EXPECT_EQ(x.shape(), "A(B(新父节点(D(F)))),C");
    EXPECT_EQ(app.selected, app.roots[0].children[0].children[0].id);
    ASSERT_EQ(app.history.size(), 1u);
    // The snapshot keeps both folds, while the map after the insert shows A and B unfolded.
    EXPECT_EQ(MapFixture::shape(app.history[0]), "A+(B+(D(F))),C");
    EXPECT_EQ(x.stored(), app.roots);
    EXPECT_EQ(x.status(), "已在原节点上一级插入父节点 · 原节点和子分支完整保留");
}

TEST(NodeActions, InsertParentIgnoresItemsThatNameNoNode) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.status->setText(QString::fromStdString(marker));
    const Forest before = app.roots;
    // Empty data, a string that is not an id and an id of no node in the map; a null action
    // follows.
    for (QVariant data : {QVariant(), QVariant("not an id"),
                          QVariant(QString::fromStdString(Uuid::random().toString()))}) {
        QAction item;
        item.setData(data);
        app.insertParentNode(&item);
    }
    app.insertParentNode(nullptr);
    EXPECT_EQ(app.roots, before);
    EXPECT_TRUE(app.history.empty());
    EXPECT_EQ(x.status(), marker);
}

// A closed menu is kept until the next one pops up, so nothing deletes it while the command
// chosen in it runs.
TEST(NodeActions, MenusPopUpFourPointsBelowTheButtonAndAreKeptUntilTheNext) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.selected = x.id["E"];
    // Existing comment covers the move; the button is parented to the window so its global
    // position is known.
    app.window->move(0, 0); // keep the button, and so the menu, on the screen
    auto* button = new QPushButton("新增节点 ▾", app.window);
    button->setGeometry(40, 30, 90, 24);
    button->show();
    QPointer<QMenu> previous;
    for (void (App::*pop)(QWidget*) : {&App::addNodeMenu, &App::adjustNodeMenu}) {
        (app.*pop)(button);
        // Popping the second menu must have deleted the first, which `previous` still tracks.
        EXPECT_FALSE(previous);
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        // The menu's top left is the button's bottom left plus 4 points.
        EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height() + 4)));
        menu->close();
        // Flushing deferred deletes shows that closing does not schedule the menu's deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(menu);
        EXPECT_FALSE(menu->isVisible());
        previous = menu;
    }
}
