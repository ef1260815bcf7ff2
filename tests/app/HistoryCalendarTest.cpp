/*
 * Drives a HistoryCalendar widget at a fixed 188×202 size and checks what each reload builds: the
 * month header, the Monday-first weekday row, one button per day on a grid, the dot and green
 * title on days listed in `dates`, and the shade on the `selected` day. The fixture reads the
 * widget only through its children: buttons by their text, the header by its geometry, and colours
 * by sampling a grab of the whole widget. Each test sets `month`, `dates` or `selected` first and
 * then reloads, directly, through show, or by clicking an arrow or a day, because the widget
 * builds its children only then.
 */
#include "library/HistoryCalendar.hpp"
#include "platform/CalendarDates.hpp"
#include "support/IcuDefaults.hpp"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace pondril;

namespace {

class HistoryCalendarTest : public ::testing::Test {
protected:
    // The fixed size pins the layout that the geometry checks compare against, and the widget is
    // shown before any test grabs it.
    HistoryCalendarTest() {
        calendar.setFixedSize(188, 202);
        calendar.show();
    }

    // The day buttons in the order of their days.
    std::vector<QPushButton*> dayButtons() {
        // The arrows are the only other buttons, so dropping "‹" and "›" leaves the day buttons;
        // sorting on the number with the record dot "·" removed puts a marked "5·" between 4 and
        // 6.
        std::vector<QPushButton*> result;
        for (auto* button : calendar.findChildren<QPushButton*>())
            if (button->text() != "‹" && button->text() != "›")
                result.push_back(button);
        std::sort(result.begin(), result.end(), [](QPushButton* a, QPushButton* b) {
            return a->text().remove("·").toInt() < b->text().remove("·").toInt();
        });
        return result;
    }
    // Day numbers start at 1, so day d sits at index d-1; at() throws for a day the shown month
    // lacks.
    QPushButton* day(int d) { return dayButtons().at(d - 1); }
    QPushButton* arrow(const QString& title) {
        for (auto* button : calendar.findChildren<QPushButton*>())
            if (button->text() == title)
                return button;
        return nullptr;
    }
    // The header is the one label at this fixed rectangle; an empty string means no label matched.
    QString header() {
        for (auto* label : calendar.findChildren<QLabel*>())
            if (label->geometry() == QRect(24, 6, 140, 24))
                return label->text();
        return {};
    }
    // Noon keeps the moment well inside the given day, and the default 15th is a day that every
    // month has.
    void show(int year, int month, int dayOfMonth = 15) {
        calendar.month = cal.moment(year, month, dayOfMonth, 12);
        calendar.reload();
    }

    // What the user sees in a day's cell: a light green shade near its top edge, and
    // dark green strokes in its title.
    QImage picture() { return calendar.grab().toImage(); }
    // Samples one pixel two below the button's top at its centre; green leading red by more than
    // 10 counts as the selection shade.
    static bool shaded(const QImage& image, QPushButton* button) {
        QColor c = image.pixelColor(button->geometry().center().x(), button->geometry().top() + 2);
        return c.green() > c.red() + 10;
    }
    // Scans every pixel of the cell; a pixel whose green leads red by more than 30 while red stays
    // under 150 counts as a dark green stroke, so a pale shade whose red is 150 or more does not
    // pass.
    static bool greenTitle(const QImage& image, QPushButton* button) {
        QRect r = button->geometry();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                QColor c = image.pixelColor(x, y);
                if (c.green() > c.red() + 30 && c.red() < 150)
                    return true;
            }
        return false;
    }

    test::IcuDefaults defaults; // Asia/Shanghai, zh_CN
    // Members are built in declaration order, so `defaults` exists before `cal` and `calendar` are
    // made.
    CalendarDates cal;
    HistoryCalendar calendar;
};

} // namespace

// Without a reload the calendar has no children, a month close to the current time and no
// selection.
TEST_F(HistoryCalendarTest, StartsEmptyUntilTheFirstReload) {
    HistoryCalendar fresh;
    EXPECT_TRUE(fresh.children().isEmpty());
    EXPECT_LT(std::abs(fresh.month - Date::now()), 5);
    EXPECT_FALSE(fresh.selected);
}

// Cells are 26 wide and 24 tall; x is 26 times the weekday counted from Monday as 0, and y is 52
// plus 24 per week. March 2026 starts on a Sunday, so the 1st sits at (156, 52) and the 31st falls
// on the Tuesday of the sixth week at (26, 52 + 5·24 = 172).
TEST_F(HistoryCalendarTest, WeeksStartOnMondayWithUpToSixRows) {
    struct Case {
        int year, month;
        const char* header;
        int days;
        QPoint first, last;
    } cases[] = {
        {2025, 9, "2025年 9月", 30, {0, 52}, {26, 148}},   // starts on a Monday
        {2026, 3, "2026年 3月", 31, {156, 52}, {26, 172}}, // on a Sunday: six rows
        {2026, 8, "2026年 8月", 31, {130, 52}, {0, 172}},  // on a Saturday: six rows
        {2021, 2, "2021年 2月", 28, {0, 52}, {156, 124}},  // exactly four rows
        {2024, 2, "2024年 2月", 29, {78, 52}, {78, 148}},  // leap day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        show(c.year, c.month);
        EXPECT_EQ(header(), QString::fromUtf8(c.header));
        auto buttons = dayButtons();
        ASSERT_EQ(static_cast<int>(buttons.size()), c.days);
        EXPECT_EQ(buttons.front()->text(), "1");
        EXPECT_EQ(buttons.front()->geometry(), QRect(c.first, QSize(26, 24)));
        EXPECT_EQ(buttons.back()->text(), QString::number(c.days));
        EXPECT_EQ(buttons.back()->geometry(), QRect(c.last, QSize(26, 24)));
    }

    // The rebuild leaves nothing of the months before: header, two arrows, seven weekdays.
    EXPECT_EQ(calendar.children().size(), 1 + 2 + 7 + 29);
    // The weekday labels are the ones whose top is at 32, the row just above the first week at 52;
    // joined, they read Monday to Sunday.
    QStringList weekdays;
    for (auto* label : calendar.findChildren<QLabel*>())
        if (label->geometry().top() == 32)
            weekdays.append(label->text());
    EXPECT_EQ(weekdays.join(""), QString::fromUtf8("一二三四五六日"));
    EXPECT_EQ(arrow("‹")->geometry(), QRect(0, 2, 24, 28));
    EXPECT_EQ(arrow("›")->geometry(), QRect(164, 2, 24, 28));
}

TEST_F(HistoryCalendarTest, MarksDaysWithARecordOnce) {
    // Two moments on the 5th give a single mark; the last second of 31 March marks the 31st, while
    // midnight of 1 April and the last second of 28 February mark neither the 30th nor the 1st, so
    // days are cut at midnight in the fixture's zone.
    calendar.dates = {
        cal.moment(2026, 3, 5, 8, 0),        cal.moment(2026, 3, 5, 23, 59), // two on one day
        cal.moment(2026, 3, 31, 23, 59, 59), cal.moment(2026, 4, 1, 0, 0), // around the month's end
        cal.moment(2026, 2, 28, 23, 59, 59),
    };
    show(2026, 3);
    QImage image = picture();
    for (int d : {5, 31}) {
        QPushButton* button = day(d);
        EXPECT_EQ(button->text(), QString("%1·").arg(d));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8("查看当天创建的思维图"));
        EXPECT_EQ(button->font().weight(), QFont::DemiBold);
        EXPECT_EQ(button->font().pixelSize(), 11);
        EXPECT_TRUE(greenTitle(image, button)) << d;
    }
    for (int d : {1, 4, 6, 30}) {
        QPushButton* button = day(d);
        EXPECT_EQ(button->text(), QString::number(d));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8("当天暂无记录"));
        EXPECT_EQ(button->font().weight(), QFont::Normal);
        EXPECT_FALSE(greenTitle(image, button)) << d;
    }
    // Dates written after a reload show only with the next one.
    calendar.dates.push_back(cal.moment(2026, 3, 6, 12));
    // `dates` is read only by reload, so the new 6 March moment leaves the 6th unmarked until the
    // next reload.
    EXPECT_EQ(day(6)->text(), "6");
    calendar.reload();
    EXPECT_EQ(day(6)->text(), "6·");
}

TEST_F(HistoryCalendarTest, ShadesTheSelectedDayOnlyInItsMonth) {
    calendar.dates = {cal.moment(2026, 3, 5, 9)};
    calendar.selected = cal.moment(2026, 3, 5, 18, 30);
    // The selected day lies in March while April is shown, so no April cell may be shaded.
    show(2026, 4);
    QImage april = picture();
    for (auto* button : dayButtons())
        EXPECT_FALSE(shaded(april, button)) << button->text().toStdString();

    // The ‹ arrow rebuilds the grid for March, where exactly one cell, the 5th, is shaded.
    arrow("‹")->click();
    EXPECT_EQ(header(), QString::fromUtf8("2026年 3月"));
    QImage march = picture();
    int count = 0;
    for (auto* button : dayButtons())
        count += shaded(march, button);
    EXPECT_EQ(count, 1);
    // Selected and marked: shaded, with the dot and the green semibold title.
    EXPECT_TRUE(shaded(march, day(5)));
    EXPECT_EQ(day(5)->text(), "5·");
    EXPECT_TRUE(greenTitle(march, day(5)));
    EXPECT_EQ(calendar.selected, cal.moment(2026, 3, 5, 18, 30)); // the arrows leave it
}

TEST_F(HistoryCalendarTest, PickingADayReportsItsStartOnceThenRebuilds) {
    show(2026, 3);
    std::vector<Date> picked;
    // The handler replaces the grid while the click is still being handled; the QPointer to the
    // clicked button is null afterwards because the old button was deleted, and picked holds
    // moment(2026, 3, 20), the start of that day.
    calendar.onDay = [&](Date d) {
        picked.push_back(d);
        // The sidebar's handler reloads the calendar from inside the click, as here.
        calendar.selected = d;
        calendar.reload();
    };
    QPointer<QPushButton> clicked = day(20);
    QTest::mouseClick(clicked, Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1u); // a day with no records still reports
    EXPECT_EQ(picked[0], cal.moment(2026, 3, 20));
    EXPECT_EQ(calendar.selected, cal.moment(2026, 3, 20));
    EXPECT_TRUE(clicked.isNull()); // rebuilt
    EXPECT_TRUE(shaded(picture(), day(20)));
    EXPECT_FALSE(shaded(picture(), day(19)));

    // Without a handler a pick still selects and shades.
    calendar.onDay = nullptr;
    // With onDay cleared, the click still moves the selection and its shade from the 20th to the
    // 1st, and picked keeps its single entry.
    QTest::mouseClick(day(1), Qt::LeftButton);
    EXPECT_EQ(calendar.selected, cal.moment(2026, 3, 1));
    EXPECT_TRUE(shaded(picture(), day(1)));
    EXPECT_FALSE(shaded(picture(), day(20)));
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(HistoryCalendarTest, ArrowsStepWholeMonths) {
    int calls = 0;
    calendar.onDay = [&](Date) {
        ++calls;
    };
    // Starting from 31 March, ‹ lands on February with its 28 days even though February has no
    // 31st, and › returns to March; next() from 31 December crosses into January 2027. Neither the
    // arrows nor next call onDay or set selected.
    calendar.month = cal.moment(2026, 3, 31, 10);
    calendar.reload();
    QTest::mouseClick(arrow("‹"), Qt::LeftButton);
    EXPECT_EQ(header(), QString::fromUtf8("2026年 2月"));
    EXPECT_EQ(dayButtons().size(), 28u);
    QTest::mouseClick(arrow("›"), Qt::LeftButton);
    EXPECT_EQ(header(), QString::fromUtf8("2026年 3月"));
    EXPECT_EQ(dayButtons().size(), 31u);
    calendar.month = cal.moment(2026, 12, 31);
    calendar.next();
    EXPECT_EQ(header(), QString::fromUtf8("2027年 1月"));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(calendar.selected);
}
