#include "HoldsKeyboard.hpp"
#include "ListPopover.hpp"

#include "editor/NodeField.hpp"
#include "library/SearchResultButton.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::holdsKeyboard;
using pondril::test::ListPopover;
using pondril::test::MapFixture;

namespace {

// Types `text` into the search field as a user would, one character a key: every keystroke
// searches.
void type(App& app, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, app.search, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void clearSearch(App& app) {
    while (!app.search->text().isEmpty())
        QTest::keyClick(app.search, Qt::Key_Backspace);
}

} // namespace

TEST(GlobalSearch, ResultsFollowTheTypedTextAndCloseOnABlankQuery) {
    MapFixture x;
    Thought noted = x.node("笔记");
    noted.note = "第一行 Apple\n第二行";
    Thought filed = x.node("文件");
    filed.attachments = std::vector<Attachment>{{Uuid::random(), "清单.txt", "a.txt", false},
                                                {Uuid::random(), "apple 报价.pdf", "b.pdf", false}};
    App& app = test::openRecords(
        x, {Record(Uuid::random(), "今天", {x.node("青苹果 APPLE", {noted})}, Date{10}),
            Record(Uuid::random(), "Apple 标题", {filed}, Date{9})});
    app.window->show();
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    app.search->setFocus();

    type(app, "appl");
    ASSERT_TRUE(app.searchPopover && app.searchPopover->isShown());
    QPointer<Popover> first = app.searchPopover;
    ListPopover shown(app.searchPopover);
    EXPECT_EQ(shown.header(), "全部历史记录 · 3 处匹配");
    auto rows = shown.rows<SearchResultButton>();
    ASSERT_EQ(rows.size(), 3u);
    // Text first, then the note with its line feed as a space, then the first matching
    // attachment; a record's own title is never a match.
    EXPECT_EQ(ListPopover::lines(rows[0]),
              (std::vector<std::string>{"今天 · 节点文字", "青苹果 APPLE"}));
    EXPECT_EQ(ListPopover::lines(rows[1]),
              (std::vector<std::string>{"今天 · 备注：第一行 Apple 第二行", "笔记"}));
    EXPECT_EQ(ListPopover::lines(rows[2]),
              (std::vector<std::string>{"Apple 标题 · 附件：apple 报价.pdf", "文件"}));
    EXPECT_EQ(rows[1]->geometry(), QRect(8, 69 + 44, 424, 63));
    // The upper line in the secondary label colour (half black), the lower one in the label
    // colour, as the darkest pixels of their text show.
    auto darkest = [](QWidget* label) {
        const QImage shot = label->grab().toImage();
        int gray = 255;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                gray = std::min(gray, qGray(shot.pixel(x, y)));
        return gray;
    };
    const QList<QLabel*> labels = rows[0]->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_GT(darkest(labels[0]), 100);
    EXPECT_LT(darkest(labels[1]), 80);
    // Rows in the control background over the popover's own, inside an edge that shows
    // against the white map.
    const ListPopover::Looks looks = shown.looks(rows[1]);
    EXPECT_EQ(looks.row, qRgb(255, 255, 255));
    EXPECT_LT(qGray(looks.gap), 245);
    EXPECT_LT(qGray(looks.edge), qGray(looks.gap));
    EXPECT_EQ(shown.scroller->size(), QSize(440, 3 * 69 + 48));
    // The popover never took the keyboard: typing goes on in the field.
    EXPECT_EQ(QApplication::focusWidget(), app.search);

    // A live edit of the open map, not yet saved, is found; the same popover shows it.
    app.roots[0].text = "苹果 apples";
    type(app, "es");
    EXPECT_EQ(app.searchPopover, first);
    EXPECT_EQ(ListPopover(app.searchPopover).header(), "全部历史记录 · 1 处匹配");
    EXPECT_EQ(app.search->text(), "apples");

    clearSearch(app);
    EXPECT_FALSE(app.searchPopover->isShown());
    type(app, "  \u3000 ");
    EXPECT_FALSE(app.searchPopover->isShown());
    clearSearch(app);
    type(app, " 没有这个 ");
    ASSERT_TRUE(app.searchPopover->isShown());
    ListPopover none(app.searchPopover);
    EXPECT_EQ(none.header(), "没有匹配的记录");
    EXPECT_TRUE(none.rows<SearchResultButton>().empty());
    EXPECT_EQ(none.scroller->size(), QSize(440, 48));
}

TEST(GlobalSearch, ListsAtMostTwoHundredRowsButCountsEveryHit) {
    for (int count : {200, 201}) {
        MapFixture x;
        Forest roots;
        for (int i = 0; i < count; ++i)
            roots.emplace_back("念头 " + std::to_string(i));
        App& app = x.open(std::move(roots));
        type(app, "念头");
        ListPopover shown(app.searchPopover);
        std::string header = "全部历史记录 · " + std::to_string(count) + " 处匹配";
        if (count > 200)
            header += "（显示前 200 条）";
        EXPECT_EQ(shown.header(), header);
        auto rows = shown.rows<SearchResultButton>();
        ASSERT_EQ(rows.size(), 200u);
        EXPECT_EQ(ListPopover::lines(rows.front())[1], "念头 0");
        EXPECT_EQ(ListPopover::lines(rows.back())[1], "念头 199");
        EXPECT_EQ(shown.list->height(), 200 * 69 + 48);
        EXPECT_EQ(shown.scroller->height(), 380);

        // Results of the next keystroke, and of a query typed after the list was closed,
        // show from the top, wherever the list was scrolled to.
        shown.scroller->verticalScrollBar()->setValue(5000);
        type(app, " 1");
        ListPopover narrower(app.searchPopover);
        EXPECT_EQ(narrower.header(), "全部历史记录 · 111 处匹配");
        EXPECT_EQ(narrower.scroller->verticalScrollBar()->value(), 0);
        EXPECT_EQ(ListPopover::lines(narrower.rows<SearchResultButton>()[1])[1], "念头 10");
        narrower.scroller->verticalScrollBar()->setValue(3000);
        clearSearch(app);
        EXPECT_FALSE(app.searchPopover->isShown());
        type(app, "头 19");
        ListPopover reopened(app.searchPopover);
        ASSERT_TRUE(app.searchPopover->isShown());
        EXPECT_EQ(reopened.header(), "全部历史记录 · 11 处匹配");
        EXPECT_EQ(reopened.scroller->verticalScrollBar()->value(), 0);
        EXPECT_EQ(reopened.scroller->size(), QSize(440, 380));
        EXPECT_EQ(ListPopover::lines(reopened.rows<SearchResultButton>().back())[1], "念头 199");
    }
}

TEST(GlobalSearch, ChoosingARowOpensItsRecordAndGoesToTheNode) {
    MapFixture x;
    Thought hidden = x.node("外", {x.node("中", {x.node("深处目标", {x.node("叶")}, true)})}, true);
    const Uuid otherID = Uuid::random();
    App& app = test::openRecords(x, {Record(Uuid::random(), "开着", {x.node("起点")}, Date{10}),
                                     Record(otherID, "另一张", {x.node("根", {hidden})}, Date{9})});
    app.window->show();
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    // An unsaved edit with its undo history; both belong to the record left behind.
    app.checkpoint();
    app.roots[0].text = "起点改过";
    app.future.push_back({});

    app.search->setFocus();
    type(app, "目标");
    auto rows = ListPopover(app.searchPopover).rows<SearchResultButton>();
    ASSERT_EQ(rows.size(), 1u);
    // A click on the row's text reaches the row.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(30, 45));

    EXPECT_FALSE(app.searchPopover->isShown());
    EXPECT_EQ(app.active, otherID);
    EXPECT_EQ(x.shape(), "根(外(中(深处目标+(叶))))");
    EXPECT_EQ(app.selected, x.id["深处目标"]);
    EXPECT_EQ(app.selectedIDs, std::set<Uuid>{x.id["深处目标"]});
    EXPECT_TRUE(app.history.empty());
    EXPECT_TRUE(app.future.empty());
    ASSERT_TRUE(app.fields.count(x.id["深处目标"]));
    EXPECT_TRUE(app.fields.at(x.id["深处目标"])->hasFocus());
    EXPECT_EQ(app.search->text(), "目标");

    const Library stored = decodeLibrary(x.h.readLibraryFile());
    EXPECT_EQ(stored.active, otherID);
    EXPECT_EQ(stored.records.at(0).roots.at(0).text, "起点改过");
    EXPECT_EQ(MapFixture::shape(stored.records.at(1).roots), "根(外(中(深处目标+(叶))))");
}

TEST(GlobalSearch, AHitWhoseRecordIsGoneChangesNothing) {
    MapFixture x;
    App& app = x.open({x.node("A"), x.node("B")});
    app.selected = x.id["B"];
    app.checkpoint();
    const Uuid before = app.active;
    app.revealSearchHit(SearchHit{Uuid::random(), x.id["A"], "旧", "A", ""});
    EXPECT_EQ(app.active, before);
    EXPECT_EQ(app.selected, x.id["B"]);
    EXPECT_EQ(app.history.size(), 1u);

    // A hit whose node is gone leaves the record open with that id selected and nothing shown.
    app.revealSearchHit(SearchHit{before, Uuid::random(), "图", "X", ""});
    EXPECT_EQ(app.active, before);
    EXPECT_EQ(x.shape(), "A,B");
    EXPECT_EQ(app.history.size(), 1u);
}

TEST(GlobalSearch, EachKeystrokeShowsAndOpensItsOwnHits) {
    MapFixture x;
    App& app = x.open({x.node("苹果甲"), x.node("苹果乙 红"), x.node("梨 红")});
    app.window->show();
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    app.search->setFocus();

    // A narrower query takes rows away, a wider one adds them; every row shows its new hit.
    type(app, "苹果甲");
    ASSERT_EQ(ListPopover(app.searchPopover).rows<SearchResultButton>().size(), 1u);
    QTest::keyClick(app.search, Qt::Key_Backspace);
    ListPopover wider(app.searchPopover);
    auto rows = wider.rows<SearchResultButton>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ListPopover::lines(rows[0])[1], "苹果甲");
    EXPECT_EQ(ListPopover::lines(rows[1])[1], "苹果乙 红");
    EXPECT_EQ(wider.header(), "全部历史记录 · 2 处匹配");
    EXPECT_EQ(wider.scroller->size(), QSize(440, 2 * 69 + 48));

    type(app, "乙");
    ListPopover narrower(app.searchPopover);
    rows = narrower.rows<SearchResultButton>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ListPopover::lines(rows[0])[1], "苹果乙 红");
    EXPECT_EQ(narrower.scroller->size(), QSize(440, 69 + 48));
    // The row that showed another node a keystroke ago opens the one it shows now.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(30, 45));
    EXPECT_EQ(app.selected, x.id["苹果乙 红"]);
}

// Escape in the search field clears it, and the cleared text closes the results; the field
// keeps the keyboard, so the next letter is a new query. On an empty field Escape does no
// harm; once the keyboard has left the field it closes the results and keeps the text.
TEST(GlobalSearch, EscapeClearsTheFieldAndSoClosesTheResults) {
    MapFixture x;
    App& app = x.open({x.node("apple"), x.node("pear")});
    app.window->show();
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    app.search->setFocus();
    QWindow* window = app.window->windowHandle();

    type(app, "ap");
    ASSERT_TRUE(app.searchPopover && app.searchPopover->isShown());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(app.search->text(), "");
    EXPECT_FALSE(app.searchPopover->isShown());
    EXPECT_TRUE(holdsKeyboard(app.search));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(app.search->text(), "");
    EXPECT_FALSE(app.searchPopover->isShown());
    EXPECT_TRUE(holdsKeyboard(app.search));

    QTest::keyClick(window, 'p');
    EXPECT_EQ(app.search->text(), "p");
    ASSERT_TRUE(app.searchPopover->isShown());
    EXPECT_EQ(ListPopover(app.searchPopover).header(), "全部历史记录 · 2 处匹配");

    ASSERT_TRUE(app.focusField(x.id["pear"]));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(app.searchPopover->isShown());
    EXPECT_EQ(app.search->text(), "p");
    EXPECT_EQ(x.shape(), "apple,pear");
}

TEST(GlobalSearch, RowsBelowTheFirstScreenShowTheirTruncatedTextsWhenScrolledTo) {
    MapFixture x;
    Forest roots;
    const std::string tail(60, 'w'); // far wider than a row
    for (int i = 0; i < 200; ++i)
        roots.push_back(x.node("念头 " + std::to_string(i) + " " + tail));
    App& app = x.open(std::move(roots));
    app.window->show();
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    app.search->setFocus();
    type(app, "念头");
    ListPopover shown(app.searchPopover);
    auto rows = shown.rows<SearchResultButton>();
    ASSERT_EQ(rows.size(), 200u);
    auto truncated = [](QWidget* row, int i) {
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        const QString whole = QString::fromStdString("念头 " + std::to_string(i) + " ") +
                              QString::fromStdString(std::string(60, 'w'));
        return labels.at(1)->fontMetrics().elidedText(whole, Qt::ElideRight, labels.at(1)->width());
    };
    EXPECT_EQ(ListPopover::lines(rows[0])[1], truncated(rows[0], 0).toStdString());
    EXPECT_EQ(ListPopover::lines(rows[0])[0], "图 · 节点文字");

    // Scrolled to the end, as the wheel or the scroller would: the last rows show their own
    // texts cut to the row's width, and the last one goes to its node.
    QScrollBar* bar = shown.scroller->verticalScrollBar();
    QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    for (int i : {195, 199}) {
        EXPECT_EQ(ListPopover::lines(rows[i])[1], truncated(rows[i], i).toStdString());
        EXPECT_TRUE(ListPopover::lines(rows[i])[1].ends_with("…"));
    }
    QTest::mouseClick(rows[199], Qt::LeftButton, {}, QPoint(30, 45));
    EXPECT_EQ(app.selected, app.roots[199].id);
}

TEST(GlobalSearch, TheFirstResultsFillTheRowsPreparedAfterStartUp) {
    MapFixture x;
    App& app = x.open({x.node("苹果甲"), x.node("苹果乙"), x.node("梨")});
    ASSERT_EQ(app.searchPopover, nullptr);
    // A part of the rows is made in the first moments after start-up.
    while (!app.preparedSearchPopover ||
           ListPopover(app.preparedSearchPopover).rows<SearchResultButton>().empty())
        QCoreApplication::processEvents();
    QPointer<Popover> prepared = app.preparedSearchPopover;
    ASSERT_LT(ListPopover(prepared).rows<SearchResultButton>().size(), 200u);
    EXPECT_FALSE(prepared->isVisible());

    app.window->show();
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    app.search->setFocus();
    type(app, "苹果");
    EXPECT_EQ(app.searchPopover, prepared);
    EXPECT_TRUE(app.searchPopover->isShown());
    // The rest of the start-up's work makes no row the results did not ask for.
    QTest::qWait(50);
    ListPopover shown(app.searchPopover);
    EXPECT_EQ(shown.header(), "全部历史记录 · 2 处匹配");
    auto rows = shown.rows<SearchResultButton>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ListPopover::lines(rows[1])[1], "苹果乙");
    EXPECT_EQ(shown.scroller->size(), QSize(440, 2 * 69 + 48));
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(30, 45));
    EXPECT_EQ(app.selected, x.id["苹果乙"]);
}
