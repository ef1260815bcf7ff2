/*
 * Tests the idea list popover that App::showIdeaRows and App::showRevisit open: how its list and
 * scroller grow with rows, which anchor it opens beside, which nodes the revisit list gathers from
 * all records, and how Escape closes it while the map keeps the keyboard. Each test opens a map
 * through MapFixture and reads the shown popover through ListPopover, which gives its header,
 * list, scroller, rows and row colours. Showing a new list closes the one shown before, so
 * app.ideaPopover always refers to the latest.
 */
#include "HoldsKeyboard.hpp"
#include "ListPopover.hpp"

#include "aids/IdeaList.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/Tree.hpp"

#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::holdsKeyboard;
using pondril::test::ListPopover;
using pondril::test::MapFixture;

TEST(IdeaList, GrowsWithItsRowsUpToTheScrollingHeight) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    app.window->show();
    // Each pair is a row count and the scroller height expected for it: no rows give 48, the
    // header part alone; 5 rows give 5*66+48 = 378; 6 rows would need 6*66+48 = 444 but stop at
    // the scrolling height of 430.
    for (auto [count, visible] : {std::pair{0, 48}, {5, 378}, {6, 430}}) {
        std::vector<IdeaRow> rows;
        int clicked = -1;
        for (int i = 0; i < count; ++i)
            rows.push_back({"行 " + QString::number(i), "说明", [&clicked, i] {
                                clicked = i;
                            }});
        // QPointer turns null if the earlier popover was deleted, so the closed check runs only
        // while it still exists.
        QPointer<Popover> before = app.ideaPopover;
        app.showIdeaRows("标题", rows);
        if (before) { // the list shown before is closed by the next
            EXPECT_FALSE(before->isShown());
        }
        ListPopover list(app.ideaPopover);
        EXPECT_EQ(list.header(), "标题");
        // The list always holds every row at 66 pixels each plus 48, whatever part the scroller
        // lets show.
        EXPECT_EQ(list.list->size(), QSize(410, count * 66 + 48));
        EXPECT_EQ(list.scroller->size(), QSize(410, visible));
        auto buttons = list.rows<IdeaButton>();
        ASSERT_EQ(buttons.size(), static_cast<std::size_t>(count));
        if (count) {
            // The second row starts at 44 plus one 66-pixel pitch, so y is 110; being 390 wide in
            // a 410-wide list leaves 10 on each side, and 60 high leaves a 6-pixel gap before the
            // next row.
            EXPECT_EQ(buttons[1]->geometry(), QRect(10, 44 + 66, 390, 60));
            const ListPopover::Looks looks = list.looks(buttons[1]);
            EXPECT_EQ(looks.row, qRgb(255, 255, 255));
            // Rows are white, the gap between them clearly grey, and the row edge darker than the
            // gap.
            EXPECT_LT(qGray(looks.gap), 245);
            EXPECT_LT(qGray(looks.edge), qGray(looks.gap));
            // A click on the row's text runs the row's action.
            QTest::mouseClick(buttons[1], Qt::LeftButton, {}, QPoint(40, 20));
            EXPECT_EQ(clicked, 1);
        }
    }
}

TEST(IdeaList, OpensAtTheOverrideOnceThenAtTheSelectedNodeOrTheRevisitButton) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    app.window->setGeometry(0, 0, 700, 500);
    app.window->show();
    app.fitMap();
    QPushButton elsewhere("别处", app.window);
    elsewhere.setGeometry(100, 100, 80, 30);
    elsewhere.show();
    // The popover opens at the anchor's right edge, as far as the screen allows.
    auto leftOf = [&](QWidget* anchor, QRect bounds) {
        const int right = anchor->mapToGlobal(bounds.topLeft()).x() + bounds.width();
        const QRect area = anchor->screen()->availableGeometry();
        // The x is clamped into the screen's free area: an anchor ending at 900 gives 900, while
        // one ending past area.right() minus the popover's width is pulled back so the whole
        // popover stays on screen.
        return std::clamp(right, area.left(), area.right() - app.ideaPopover->width());
    };

    // The override wins over both the selection and the revisit button, but only for one showing:
    // afterwards it is cleared.
    app.ideaAnchorOverride = &elsewhere;
    app.showIdeaRows("一", {});
    EXPECT_EQ(app.ideaPopover->x(), leftOf(&elsewhere, elsewhere.rect()));
    EXPECT_FALSE(app.ideaAnchorOverride);

    // With nothing selected the list opens beside the revisit button.
    app.selected = std::nullopt;
    app.showIdeaRows("二", {});
    EXPECT_EQ(app.ideaPopover->x(), leftOf(app.revisitButton, app.revisitButton->rect()));

    app.selected = x.id["A"];
    app.showIdeaRows("三", {});
    NodeField* field = app.fields.at(x.id["A"]);
    // The field's frame is in scene coordinates; mapping it into the view gives the node's box
    // within the viewport, which is the anchor used for a selected node.
    QRect onScreen = app.scroll->mapFromScene(field->frame()).boundingRect();
    EXPECT_EQ(app.ideaPopover->x(), leftOf(app.scroll->viewport(), onScreen));
}

TEST(IdeaList, RevisitListShowsMarkedNodesOfEveryRecordInOrder) {
    MapFixture x;
    // Builds a node with its revisit mark set, optionally with children and folded.
    auto marked = [&](const std::string& text, Forest children = {}, bool folded = false) {
        Thought t = x.node(text, std::move(children), folded);
        t.revisit = true;
        return t;
    };
    Thought unmarked = x.node("取消过");
    unmarked.revisit = false;
    // A marked node with empty text, listed under a placeholder title.
    Thought blank = marked("");
    // Two records: the first holds a marked node under a folded root next to an unmarked node, and
    // the second holds an empty and a whitespace-only marked node; three marked nodes in all.
    App& app = test::openRecords(
        x,
        {Record(Uuid::random(), "一", {x.node("根", {marked("折叠里")}, true), unmarked}, Date{10}),
         Record(Uuid::random(), "二", {blank, marked("  ")}, Date{9})});
    app.window->show();
    app.showRevisit(app.revisitButton);
    ListPopover list(app.ideaPopover);
    EXPECT_EQ(list.header(), "待延展 · 3 个念头");
    std::vector<std::vector<std::string>> lines;
    for (IdeaButton* row : list.rows<IdeaButton>())
        lines.push_back({row->toolTip().toStdString()});
    // Rows follow the records in the given order; the empty text shows the placeholder, while
    // whitespace-only text is kept as it is.
    EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{{"折叠里"}, {"未命名念头"}, {"  "}}));

    // Going to the one in the folded branch unfolds it.
    list.rows<IdeaButton>()[0]->click();
    EXPECT_EQ(app.selected, x.id["折叠里"]);
    // Selecting a node inside a folded branch unfolds its root, so the node can be shown.
    EXPECT_FALSE(app.roots[0].folded);

    // A map with no marked node shows a hint in the header instead of a count.
    MapFixture y;
    App& plain = y.open({y.node("A")});
    plain.showRevisit(plain.revisitButton);
    EXPECT_EQ(ListPopover(plain.ideaPopover).header(), "选中一个念头，在延展中标记留待再想");
}

// Escape closes the list and leaves the keyboard where it was: a node's text being edited goes
// on being edited, as Escape alone leaves it, and Tab then adds a child to the selected node.
TEST(IdeaList, EscapeClosesItAndTheMapKeepsTheKeyboard) {
    // Runs once with the field merely focused and once with its text being edited.
    for (bool editing : {false, true}) {
        MapFixture x;
        App& app = x.open({x.node("A")});
        app.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
        app.selected = x.id["A"];
        if (editing) {
            app.focus();
            ASSERT_TRUE(app.fields.at(x.id["A"])->isEditing());
        } else {
            ASSERT_TRUE(app.focusField(x.id["A"]));
        }
        auto key = [&](Qt::Key k) {
            QTest::keyClick(app.window->windowHandle(), k);
        };
        // Escape before any list is open sets the baseline: it leaves the editing state as it
        // found it.
        key(Qt::Key_Escape);
        EXPECT_EQ(app.fields.at(x.id["A"])->isEditing(), editing);

        // One row with no action is enough to open the list.
        app.showIdeaRows("换个角度 · 选一个继续想", {{"经历", "添加一个提问子节点", nullptr}});
        ASSERT_TRUE(app.ideaPopover->isShown());
        key(Qt::Key_Escape);
        EXPECT_FALSE(app.ideaPopover->isShown()) << editing;
        // After Escape the map's scroll view, not the closed popover, holds the keyboard.
        EXPECT_TRUE(holdsKeyboard(app.scroll)) << editing;
        EXPECT_EQ(app.fields.at(x.id["A"])->isEditing(), editing);
        // Escape neither changes nor reverts the node's text.
        EXPECT_EQ(thought(x.id["A"], app.roots)->text, "A");

        key(Qt::Key_Tab);
        // Tab still reaches the map, adding one child under A.
        EXPECT_EQ(x.shape(), "A(_)") << editing;
    }
}
