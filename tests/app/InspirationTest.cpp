/*
 * Checks the inspiration draw. A map is opened through MapFixture and drawInspiration is called.
 * The resulting ideaPopover is read through ListPopover, whose header and IdeaButton rows show
 * what was drawn. Rows 0 and 1 are the drawn pair, row 2 turns them into a new marked root with
 * two prompt children, and row 3 draws a fresh pair into a new popover. With deletedPath set, the
 * app previews a deleted record: the draw still shows, but colliding adds nothing and takes no
 * undo snapshot.
 */
#include "ListPopover.hpp"

#include "aids/IdeaList.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace pondril;
using pondril::test::ListPopover;
using pondril::test::MapFixture;

namespace {

// Collects each row's tool tip, not its button text; the tests match these against thought texts
// and the fixed prompt strings.
std::vector<std::string> titles(const ListPopover& list) {
    std::vector<std::string> out;
    for (IdeaButton* row : list.rows<IdeaButton>())
        out.push_back(row->toolTip().toStdString());
    return out;
}

} // namespace

TEST(Inspiration, NeedsTwoThoughtsWithText) {
    MapFixture x;
    // Only one root has real text: the empty and the whitespace-only roots are not counted as
    // thoughts, so the header asks for two and no rows appear.
    App& app = x.open({x.node("唯一"), x.node(""), x.node("   ")});
    app.drawInspiration();
    ListPopover list(app.ideaPopover);
    EXPECT_EQ(list.header(), "先留下两个念头，再来碰撞一下");
    EXPECT_TRUE(list.rows<IdeaButton>().empty());
}

TEST(Inspiration, DrawsTwoMarkedThoughtsAndCollidesThemIntoANewRoot) {
    MapFixture x;
    // Sets revisit on the thought; when at least two marked thoughts exist, only marked ones are
    // drawn.
    auto marked = [&](const std::string& text) {
        Thought t = x.node(text);
        t.revisit = true;
        return t;
    };
    // The two marked thoughts live in different records, one nested under a root, so the draw must
    // search every record and every depth; the unmarked root is never drawn.
    App& app = test::openRecords(
        x, {Record(Uuid::random(), "开着", {x.node("未标记"), x.node("根", {marked("深处")}, true)},
                   Date{10}),
            Record(Uuid::random(), "旧图", {marked("远方")}, Date{9})});
    app.window->show();
    app.drawInspiration();
    ListPopover list(app.ideaPopover);
    EXPECT_EQ(list.header(), "✦ 灵感抽签 · 偶遇自己的念头");
    std::vector<std::string> rows = titles(list);
    ASSERT_EQ(rows.size(), 4u);
    // Two marked thoughts exist, so only they are drawn, in either order.
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.begin() + 2),
              (std::set<std::string>{"深处", "远方"}));
    EXPECT_EQ(rows[2], "这两个念头，能碰出一个选题吗？");
    EXPECT_EQ(rows[3], "↻ 再抽一组");
    const std::string first = rows[0], second = rows[1];
    // The expected note has one line per drawn thought, in drawing order, each prefixed by its
    // record's title and a full-width colon.
    const std::string source = [&](const std::string& text) {
        return (text == "远方" ? "旧图：" : "开着：") + text;
    }(first) + "\n" + [&](const std::string& text) {
        return (text == "远方" ? "旧图：" : "开着：") + text;
    }(second);

    // Colliding closes the popover, appends a third root to the open record, selects it and saves
    // it.
    list.rows<IdeaButton>()[2]->click();
    EXPECT_FALSE(app.ideaPopover->isShown());
    ASSERT_EQ(app.roots.size(), 3u);
    const Thought& made = app.roots.back();
    EXPECT_EQ(made.text, "灵感碰撞：" + first + " × " + second);
    EXPECT_EQ(made.note, source);
    EXPECT_EQ(made.revisit, true);
    EXPECT_EQ(MapFixture::shape(made.children),
              "这两个念头，有什么意外的共同点？,如果写给一个具体的人，我想说什么？");
    EXPECT_EQ(app.selected, made.id);
    // Three stored roots show the new root was written to storage, not only held in memory.
    EXPECT_EQ(x.stored().size(), 3u);

    // The collision is marked, so the revisit list counts it; one undo takes it away whole.
    app.showRevisit(app.revisitButton);
    // The count of 3 covers both drawn thoughts, including the one in the other record, plus the
    // new marked root.
    EXPECT_EQ(ListPopover(app.ideaPopover).header(), "待延展 · 3 个念头");
    app.undoAction();
    // One undo restores the open record to its two roots, so the collision took a single snapshot.
    EXPECT_EQ(x.shape(), "未标记,根+(深处)");
}

TEST(Inspiration, RedrawReplacesTheListAndThePreviewAddsNoNode) {
    MapFixture x;
    App& app = x.open({x.node("甲"), x.node("乙")});
    app.window->show();
    app.drawInspiration();
    QPointer<Popover> shown = app.ideaPopover;
    // Row 3 redraws: the popover is rebuilt as a new object, so the QPointer no longer matches,
    // yet it is shown again with four rows.
    ListPopover(app.ideaPopover).rows<IdeaButton>()[3]->click();
    EXPECT_NE(app.ideaPopover, shown);
    EXPECT_TRUE(app.ideaPopover->isShown());
    EXPECT_EQ(titles(ListPopover(app.ideaPopover)).size(), 4u);

    // A deletedPath puts the app into preview; the collide row then leaves the roots and the undo
    // history untouched.
    app.deletedPath = x.h.storage() / "RecentlyDeleted" / "x.json";
    ListPopover(app.ideaPopover).rows<IdeaButton>()[2]->click();
    EXPECT_EQ(x.shape(), "甲,乙");
    EXPECT_TRUE(app.history.empty());
}
