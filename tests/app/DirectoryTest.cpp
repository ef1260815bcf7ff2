/*
 * Tests the record directory sidebar that App builds from a LibraryFixture library. Each test adds
 * records with creation and update dates, launches the app, then acts through clicks, filters,
 * saves or direct edits to app.roots. It then reads back what the directory shows: row and header
 * texts, row tags, geometry and highlight, which date-filter button is lit, the calendar's marks,
 * the revisit count and the stored hidden flag. Every test owns its fixture, so the records added
 * before launch are the whole library.
 */
#include "LibraryFixture.hpp"

#include "editor/LayoutConstant.hpp"
#include "library/HistoryCalendar.hpp"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::LibraryFixture;

namespace {

// A date-filter button counts as lit only when its font weight is DemiBold; the tests read this
// instead of any checked state.
bool lit(QPushButton* button) {
    return button->font().weight() == QFont::DemiBold;
}

// Six records: two on one old day with the second a minute later, two undated, one today and one
// yesterday. After launch(2) the open record is "今天", library position 2, as the title and the
// marked row show.
TEST(Directory, GroupsRecordsUnderDayHeadersNewestFirst) {
    LibraryFixture x;
    const Date now = Date::now();
    const Date old = x.cal.moment(2024, 3, 5, 10);
    x.add("旧一", old, x.cal.moment(2024, 3, 5, 9, 7));
    x.add("无日期甲", std::nullopt);
    x.add("今天", now);
    x.add("旧二", old + 60);
    x.add("昨天", x.cal.addDays(now, -1));
    x.add("无日期乙", std::nullopt);
    App& app = x.launch(2);

    // The caption comes from record 0's update time of 9:07 on March 5, so the format M/d HH:mm
    // gives "3/5 09:07".
    const std::string caption = "修改于 " + formatDate(x.library[0].updated, "M/d HH:mm");
    EXPECT_EQ(caption, "修改于 3/5 09:07");
    std::vector<std::string> texts = x.texts();
    std::vector<std::string> shown;
    // Captions are dropped here, so `shown` keeps only headers and row titles.
    for (const std::string& t : texts)
        if (t.rfind("修改于 ", 0) != 0)
            shown.push_back(t);
    // Today and yesterday come first, then older days newest first. Within a day the newer record
    // leads, so 旧二 comes before 旧一. Undated records go last in library order. The open row starts
    // with "●  " and the others with four spaces.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "今天创建", "●  今天", "昨天创建", "    昨天", "2024年3月5日", "    旧二",
                         "    旧一", "旧记录 · 创建日期未知", "    无日期甲", "    无日期乙"}));
    EXPECT_NE(std::find(texts.begin(), texts.end(), caption), texts.end());

    // Tags are positions in the library, not in the list.
    std::vector<int> tags;
    for (RecordButton* row : x.rows())
        tags.push_back(row->property("tag").toInt());
    // 今天 is library index 2, 昨天 4, 旧二 3, 旧一 0, and the undated pair 1 and 5.
    EXPECT_EQ(tags, (std::vector<int>{2, 4, 3, 0, 1, 5}));
    // Four headers at 34 and six records at 60 give 4 + 136 + 360 + 20 = 520.
    EXPECT_EQ(app.sidebar->height(), 4 + 34 * 4 + 60 * 6 + 20);
    EXPECT_EQ(x.title(), "pondril · 今天");

    RecordButton* open = x.row("今天");
    RecordButton* other = x.row("昨天");
    EXPECT_EQ(open->font().weight(), QFont::DemiBold);
    EXPECT_EQ(open->tint, app.green);
    EXPECT_TRUE(open->background.has_value());
    EXPECT_EQ(other->font().weight(), QFont::Normal);
    EXPECT_FALSE(other->background.has_value());
    // The open row sits right under the first header at y = 4 + 34.
    EXPECT_EQ(open->geometry(), QRect(2, 4 + 34, 190, 34));

    // With no filter picked, the all-dates button is the lit one.
    EXPECT_TRUE(lit(app.allDatesButton));
    EXPECT_FALSE(lit(app.todayDatesButton));
    EXPECT_FALSE(lit(app.deletedDatesButton));
    // The calendar marks every creation day, whatever the filter.
    EXPECT_EQ(app.calendarView->dates.size(), 4u);
}

// Only the second record's row is right-clicked, while record 0 was opened at launch.
TEST(Directory, RightPressShowsTheRowMenuWithoutOpeningTheRecord) {
    LibraryFixture x;
    x.add("开着", std::nullopt);
    x.add("别的", std::nullopt);
    App& app = x.launch();
    RecordButton* row = x.row("别的");
    QTest::mousePress(row, Qt::RightButton);
    QTest::mouseRelease(row, Qt::RightButton);
    // QTest's mouse calls send no QContextMenuEvent, so one is sent directly at the same point.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(row, &press);
    ASSERT_TRUE(row->rowMenu());
    EXPECT_TRUE(row->rowMenu()->isVisible());
    row->rowMenu()->close();
    // The active record is still library[0], so the right press opened nothing.
    EXPECT_EQ(app.active, x.library[0].id);
}

TEST(Directory, OneRecordWithoutFilterGivesOneHeaderAndOneRow) {
    LibraryFixture x;
    x.add("唯一", std::nullopt);
    App& app = x.launch();
    // One header, one row title and one caption.
    EXPECT_EQ(x.texts().size(), 3u);
    EXPECT_EQ(app.sidebar->height(), 118);
}

// The second record is updated today but has no creation date, so the today filter, which goes by
// creation day, leaves it out.
TEST(Directory, DayFilterShowsOnlyThatDaysRecordsAndLightsTheRightButton) {
    LibraryFixture x;
    const Date now = Date::now();
    x.add("今天建", now);
    x.add("今天改但无日期", std::nullopt, now);
    x.add("上月", x.cal.addDays(now, -40));
    App& app = x.launch();

    app.showToday();
    EXPECT_EQ(x.rows().size(), 1u);
    EXPECT_EQ(x.rows()[0]->text().toStdString(), "●  今天建");
    EXPECT_TRUE(lit(app.todayDatesButton));
    EXPECT_FALSE(lit(app.allDatesButton));

    // A day with no records: only the message, and no button is lit.
    // Picked in the calendar, which shows this month after "今天".
    app.calendarView->pick(x.cal.parts(now).day == 1 ? 1 : 0);
    EXPECT_EQ(x.texts(), std::vector<std::string>{"这一天还没有创建记录"});
    EXPECT_EQ(app.sidebar->height(), 100);
    EXPECT_FALSE(lit(app.allDatesButton));
    EXPECT_FALSE(lit(app.todayDatesButton));
    EXPECT_FALSE(lit(app.deletedDatesButton));
    ASSERT_TRUE(app.calendarView->selected.has_value());

    // Picking the day 40 days back shows the one record created then.
    app.pickDay(x.cal.startOfDay(x.cal.addDays(now, -40)));
    EXPECT_EQ(x.rows().size(), 1u);

    // Clicking all-dates drops the calendar selection and shows all three rows again.
    QTest::mouseClick(app.allDatesButton, Qt::LeftButton);
    EXPECT_EQ(x.rows().size(), 3u);
    EXPECT_TRUE(lit(app.allDatesButton));
    EXPECT_FALSE(app.calendarView->selected.has_value());
}

// The count is 2 at launch: one mark hidden under a folded root in the open record, and one on the
// other record's root.
TEST(Directory, RevisitCountIncludesUnsavedAndFoldedMarks) {
    LibraryFixture x;
    Record& open = x.add("开", std::nullopt);
    Thought hidden("深处");
    hidden.revisit = true;
    open.roots[0].children.push_back(hidden);
    open.roots[0].folded = true;
    Record& other = x.add("别", std::nullopt);
    other.roots[0].revisit = true;
    App& app = x.launch();
    EXPECT_EQ(app.revisitButton->text().toStdString(), "待延展 · 2");

    // An edit to the open map that was never saved is counted once the directory refreshes.
    app.roots[0].revisit = true; // not saved yet
    app.refreshDirectory();
    EXPECT_EQ(app.revisitButton->text().toStdString(), "待延展 · 3");

    // A change deep in the map is counted, though the lists around it were counted before.
    app.roots[0].children[0].revisit = false;
    app.refreshDirectory();
    EXPECT_EQ(app.revisitButton->text().toStdString(), "待延展 · 2");
    Thought deeper("更深");
    deeper.revisit = true;
    app.roots[0].children[0].children.push_back(deeper);
    app.refreshDirectory();
    EXPECT_EQ(app.revisitButton->text().toStdString(), "待延展 · 3");
}

TEST(Directory, CollapsedSidebarIsRememberedAcrossLaunches) {
    LibraryFixture x;
    x.add("一", std::nullopt);
    App& app = x.launch();
    EXPECT_EQ(app.directoryButton->text().toStdString(), "收起目录");
    QTest::mouseClick(app.directoryButton, Qt::LeftButton);
    EXPECT_EQ(app.directoryButton->text().toStdString(), "显示目录");
    EXPECT_EQ(app.directoryButton->toolTip().toStdString(), "展开或收起历史记录目录");
    EXPECT_TRUE(app.directoryView->isHidden());
    EXPECT_EQ(x.h.services.defaults.value("directoryHidden").toBool(), true);

    // The app is dropped and launched again on the same harness, so the new app reads the stored
    // "directoryHidden" default.
    x.h.app.reset();
    App& again = x.h.launch();
    EXPECT_EQ(again.directoryButton->text().toStdString(), "显示目录");
    EXPECT_TRUE(again.directoryView->isHidden());
    // A leading constant of -220 moves the hidden directory off the left edge, and 0 brings it
    // back.
    EXPECT_EQ(again.directoryLeading->constant(), -220);
    QTest::mouseClick(again.directoryButton, Qt::LeftButton);
    EXPECT_FALSE(again.directoryView->isHidden());
    EXPECT_EQ(again.directoryLeading->constant(), 0);
}

} // namespace

namespace {

// A save refreshes the list in place: the same rows stay, and only what changed in them is set
// again. A row clicked after the library's order changed opens its own record.
TEST(Directory, RefreshKeepsTheRowsAndUpdatesWhatChanged) {
    LibraryFixture x;
    const Date now = Date::now();
    // Both records share update time 100, and 甲 is created 60 s after 乙, so 甲's row comes first.
    x.add("甲", now, Date{100});
    x.add("乙", Date{now.seconds - 60}, Date{100});
    App& app = x.launch();
    // A QPointer turns null if its row is deleted. Once deferred deletes have run, non-null
    // pointers show the rows were kept.
    QPointer<RecordButton> first = x.row("甲");
    QPointer<RecordButton> second = x.row("乙");
    const QString untouched = second->caption->text();

    app.roots[0].text = "改过";
    // The save gives 甲 a new update time, which its caption must show, while 乙's caption stays as
    // recorded.
    app.save();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(x.rows(), (std::vector<RecordButton*>{first, second}));
    EXPECT_EQ(first->caption->text().toStdString(),
              "修改于 " + formatDate(x.stored().records[0].updated, "M/d HH:mm"));
    EXPECT_EQ(second->caption->text(), untouched);

    app.newRecord(); // goes in front of the library: every tag moves on by one
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text(), "    甲");
    // After every tag shifted by one, the click still opens 乙 and moves the open mark to it.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(x.title(), "pondril · 乙");
    EXPECT_EQ(second->text(), "●  乙");
    EXPECT_EQ(x.rows().size(), 3u);
}

} // namespace
