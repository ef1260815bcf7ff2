/*
 * Tests the extend menu that App::makeExtendMenu builds. The tests check which four items it
 * lists, when the node items are enabled, and what choosing each item does to the map, the stored
 * file and the undo history. Each test opens a map through MapFixture and sets the selection or
 * the preview path on the App. It then builds the menu and fires an item with chooseItem. When an
 * item opens the idea popover, the test reads that popover through ListPopover.
 */
#include "ListPopover.hpp"
#include "MenuChoice.hpp"

#include "aids/IdeaList.hpp"
#include "editor/NodeField.hpp"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace pondril;
using pondril::test::ListPopover;
using pondril::test::MapFixture;
using pondril::test::chooseItem;

namespace {

// One menu entry reduced to its title and enabled flag; the defaulted equality lets one EXPECT_EQ
// compare a whole menu at once.
struct Item {
    std::string title;
    bool enabled;
    bool operator==(const Item&) const = default;
};

// Separators are skipped, so the expected lists hold only the actions themselves.
std::vector<Item> items(QMenu& menu) {
    std::vector<Item> out;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            out.push_back({action->text().toStdString(), action->isEnabled()});
    return out;
}

// Returns the first action whose text matches exactly, or nullptr when no action does.
QAction* item(QMenu& menu, const std::string& title) {
    for (QAction* action : menu.actions())
        if (action->text().toStdString() == title)
            return action;
    return nullptr;
}

// A row's tool tip serves as its title, collected in row order.
std::vector<std::string> rowTitles(const ListPopover& list) {
    std::vector<std::string> out;
    for (IdeaButton* row : list.rows<IdeaButton>())
        out.push_back(row->toolTip().toStdString());
    return out;
}

} // namespace

TEST(ExtendMenu, NodeItemsNeedOneSelectedNodeOutsideThePreview) {
    MapFixture x;
    Thought marked = x.node("B");
    // B carries the revisit mark, so selecting it switches the third item to its other title.
    marked.revisit = true;
    App& app = x.open({x.node("A"), marked});
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool enabled;
        const char* revisitTitle;
    };
    // Every setUp writes into the same App, so anything a case does not overwrite carries over
    // into the cases after it.
    const std::vector<Case> cases = {
        {"nothing", [&] { app.selected = std::nullopt; }, false, "留待再想"},
        {"one", [&] { app.selected = x.id["A"]; }, true, "留待再想"},
        {"marked", [&] { app.selected = x.id["B"]; }, true, "取消留待再想"},
        {"two",
         [&] {
             app.selected = x.id["A"];
             app.selectedIDs = {x.id["A"], x.id["B"]};
         },
         false, "留待再想"},
        {"preview",
         [&] {
             app.selected = x.id["A"];
             app.deletedPath = x.h.storage() / "RecentlyDeleted" / "x.json";
         },
         false, "留待再想"},
    };
    // The last item is enabled in every case, while the first three follow the case's enabled flag
    // together.
    for (const Case& c : cases) {
        c.setUp();
        std::unique_ptr<QMenu> menu(app.makeExtendMenu());
        EXPECT_EQ(items(*menu), (std::vector<Item>{{"找关联 · 全部历史念头", c.enabled},
                                                   {"换个角度…", c.enabled},
                                                   {c.revisitTitle, c.enabled},
                                                   {"灵感抽签 · 长颈鹿陪你想", true}}))
            << c.name;
        // With a node selected, the first action carries that node's id as its data.
        if (app.selected) {
            EXPECT_EQ(menu->actions()[0]->data().toString().toStdString(), app.selected->toString())
                << c.name;
        }
        // Clears the preview path so that the next case starts outside the preview.
        app.deletedPath.reset();
    }
}

TEST(ExtendMenu, RevisitMarkFlipsAndStaysPresent) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    app.selected = x.id["A"];
    // The first choice sets the mark to true and the second sets it to false. In both passes the
    // stored value is present rather than empty.
    for (bool expected : {true, false}) {
        std::unique_ptr<QMenu> menu(app.makeExtendMenu());
        chooseItem(menu->actions()[2]);
        ASSERT_TRUE(x.stored()[0].revisit.has_value());
        EXPECT_EQ(*x.stored()[0].revisit, expected);
    }
    // One history entry for each of the two toggles.
    EXPECT_EQ(app.history.size(), 2u);
    // The preview refuses the mark, whatever the item carries.
    app.deletedPath = x.h.storage() / "RecentlyDeleted" / "x.json";
    // A bare action holding A's id in its data is handed to toggleRevisit directly, without
    // building a menu.
    QAction carrying;
    carrying.setData(QString::fromStdString(x.id["A"].toString()));
    app.toggleRevisit(&carrying);
    EXPECT_EQ(app.history.size(), 2u);
    EXPECT_FALSE(*app.roots[0].revisit);
}

TEST(ExtendMenu, PerspectivePromptBecomesTheLastChildOfAnUnfoldedNode) {
    MapFixture x;
    // The third argument makes A unfolded, with B as its existing child.
    App& app = x.open({x.node("A", {x.node("B")}, true)});
    app.window->show();
    app.selected = x.id["A"];
    std::unique_ptr<QMenu> menu(app.makeExtendMenu());
    chooseItem(item(*menu, "换个角度…"));
    ListPopover list(app.ideaPopover);
    EXPECT_EQ(list.header(), "换个角度 · 选一个继续想");
    auto rows = list.rows<IdeaButton>();
    // Eight prompts are offered. The list's height of 576 is more than the scroller's 430, so the
    // rows scroll.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rowTitles(list)[2], "反例：什么情况会让这个判断不成立？");
    EXPECT_EQ(list.list->height(), 576);
    EXPECT_EQ(list.scroller->height(), 430);
    EXPECT_NE(ListPopover::lines(rows[2]).at(0).find("添加一个提问子节点"), std::string::npos);

    rows[2]->click();
    EXPECT_FALSE(app.ideaPopover->isShown());
    // The chosen prompt is added after B, becomes the selection and opens for editing. It is also
    // written to storage, which the next check compares.
    EXPECT_EQ(x.shape(), "A(B,反例：什么情况会让这个判断不成立？)");
    EXPECT_EQ(app.selected, app.roots[0].children[1].id);
    EXPECT_TRUE(app.fields.at(*app.selected)->isEditing());
    EXPECT_EQ(MapFixture::shape(x.stored()), x.shape());
    app.undoAction();
    EXPECT_EQ(x.shape(), "A+(B)");
}

TEST(ExtendMenu, RelatedIdeasListTheBestThirtyAndGoToTheChosenNode) {
    MapFixture x;
    // 45 roots sharing the word "river", plus one root with empty text.
    Forest many;
    for (int i = 0; i < 45; ++i)
        many.emplace_back("river " + std::to_string(i));
    many.emplace_back("");
    const Uuid otherID = Uuid::random();
    App& app = test::openRecords(
        x, {Record(Uuid::random(), "开着", {x.node("River stones"), x.node("无关")}, Date{10}),
            Record(otherID, "旧图", std::move(many), Date{9})});
    app.window->show();
    app.selected = x.id["River stones"];
    std::unique_ptr<QMenu> menu(app.makeExtendMenu());
    chooseItem(menu->actions()[0]);
    ListPopover list(app.ideaPopover);
    // The header counts all 45 matches, but only 30 rows are listed.
    EXPECT_EQ(list.header(), "找关联 · 45 条线索");
    auto rows = list.rows<IdeaButton>();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rowTitles(list)[0], "river 0");
    EXPECT_NE(ListPopover::lines(rows[0]).at(0).find("旧图 · 共同词语匹配"), std::string::npos);

    rows[3]->click();
    EXPECT_FALSE(app.ideaPopover->isShown());
    // Choosing a row from the other record makes that record active and selects the node. Nothing
    // is added to the undo history.
    EXPECT_EQ(app.active, otherID);
    EXPECT_EQ(app.selected, app.roots[3].id);
    EXPECT_TRUE(app.history.empty());

    // A node that shares no word with any other gets the empty list.
    app.selected = app.roots.back().id;
    // The empty-text root shares no word with any node, so the list is empty and the scroller
    // shrinks to 410 by 48.
    menu.reset(app.makeExtendMenu());
    chooseItem(menu->actions()[0]);
    ListPopover empty(app.ideaPopover);
    EXPECT_EQ(empty.header(), "还没有词语相近的念头");
    EXPECT_EQ(empty.scroller->size(), QSize(410, 48));
}
