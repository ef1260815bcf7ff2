/*
 * Checks CalendarDates, which turns year, month and day parts into Date instants in the default
 * time zone and back, finds the start of a day or month, steps by days and months, and formats
 * dates from patterns. Most tests use a fixture that sets the zone to Shanghai, a fixed UTC+8, so
 * each expected instant lies eight hours before its local wall time. One test switches to Berlin
 * and São Paulo to check days of 23 and 25 hours and a day with no midnight.
 */
#include "platform/CalendarDates.hpp"
#include "support/IcuDefaults.hpp"

#include <gtest/gtest.h>

using namespace pondril;

namespace {

class CalendarDatesTest : public ::testing::Test {
protected:
    test::IcuDefaults defaults; // Asia/Shanghai, UTC+8 all year
    // Declared after defaults, so it is constructed once the zone is set and destroyed before
    // defaults is.
    CalendarDates cal;
};

const double hour = 3600;

} // namespace

TEST_F(CalendarDatesTest, MomentsAndDayBoundariesFollowTheDefaultZone) {
    Date start = cal.moment(2026, 3, 5);
    EXPECT_EQ(start.toUnix(), 1772640000); // 2026-03-04 16:00 UTC
    Date late = cal.moment(2026, 3, 5, 23, 59, 59);
    EXPECT_EQ(cal.startOfDay(late), start);
    EXPECT_EQ(cal.startOfDay(start), start);
    EXPECT_EQ(cal.startOfDay(cal.moment(2026, 3, 5, 9, 7)), start);

    EXPECT_TRUE(cal.sameDay(start, late));
    // Adding 1 to late moves one second forward, to 00:00:00 on 6 March, which is already the next
    // day.
    EXPECT_FALSE(cal.sameDay(late, late + 1));    // midnight
    EXPECT_FALSE(cal.sameDay(start, start + -1)); // 23:59:59 the day before
    // Same UTC date, different local days.
    EXPECT_FALSE(cal.sameDay(Date::fromUnix(1772640000 - 9 * hour), Date::fromUnix(1772640000)));

    EXPECT_EQ(cal.parts(late), (DayParts{2026, 3, 5}));
    EXPECT_EQ(cal.parts(Date::fromUnix(1774886400 - 1)), (DayParts{2026, 3, 30}));
    EXPECT_EQ(cal.startOfMonth(late), cal.moment(2026, 3, 1));
    EXPECT_EQ(cal.startOfMonth(cal.moment(2026, 1, 1)), cal.moment(2026, 1, 1));
}

TEST_F(CalendarDatesTest, WeekdaysAndMonthLengths) {
    struct Case {
        int year, month, day, weekday, daysInMonth;
    } cases[] = {
        {2026, 3, 1, 1, 31},   // Sunday
        {2025, 9, 1, 2, 30},   // Monday
        {2026, 2, 28, 7, 28},  // Saturday
        {2024, 2, 10, 7, 29},  // leap year
        {1900, 2, 1, 5, 28},   // a century is no leap year
        {2000, 2, 1, 3, 29},   // but every fourth one is
        {2025, 12, 31, 4, 31}, // Wednesday
    };
    for (const Case& c : cases) {
        // The expectations number weekdays from 1 for Sunday to 7 for Saturday; each date is taken
        // at 23:59 local time.
        Date d = cal.moment(c.year, c.month, c.day, 23, 59);
        EXPECT_EQ(cal.weekday(d), c.weekday) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(cal.daysInMonth(d), c.daysInMonth) << c.year << "-" << c.month;
    }
}

TEST_F(CalendarDatesTest, MonthAndDayStepsKeepTheTimeAndClampTheDay) {
    // addMonths keeps the hour and clamps the day to the target month. 31 March minus one month
    // has no 31 February, so it lands on 28 February in 2026 and on 29 February in the leap year
    // 2024.
    EXPECT_EQ(cal.addMonths(cal.moment(2026, 3, 31, 10), -1), cal.moment(2026, 2, 28, 10));
    EXPECT_EQ(cal.addMonths(cal.moment(2024, 3, 31, 10), -1), cal.moment(2024, 2, 29, 10));
    EXPECT_EQ(cal.addMonths(cal.moment(2026, 1, 31), 1), cal.moment(2026, 2, 28));
    EXPECT_EQ(cal.addMonths(cal.moment(2026, 12, 15), 1), cal.moment(2027, 1, 15));
    // Going back 13 months from January 2026 moves the year back by two, to December 2024.
    EXPECT_EQ(cal.addMonths(cal.moment(2026, 1, 15), -13), cal.moment(2024, 12, 15));
    EXPECT_EQ(cal.addDays(cal.moment(2025, 12, 31, 23, 59), 1), cal.moment(2026, 1, 1, 23, 59));
    EXPECT_EQ(cal.addDays(cal.moment(2024, 3, 1), -1), cal.moment(2024, 2, 29));
    // Out-of-range parts roll over.
    EXPECT_EQ(cal.moment(2026, 2, 29), cal.moment(2026, 3, 1));
}

TEST(CalendarDates, DaysWhoseLengthIsNot24Hours) {
    {
        // Berlin put the clocks forward at 02:00 on 30 March 2025: that day has 23 hours.
        test::IcuDefaults berlin("Europe/Berlin");
        CalendarDates cal;
        Date day = cal.moment(2025, 3, 30);
        EXPECT_EQ(day.toUnix(), 1743289200);
        Date next = cal.addDays(day, 1);
        // The difference of two Dates is in seconds: 23 * 3600 = 82800 on the day the clocks go
        // forward and 25 hours on the day they go back, so addDays steps calendar days, not fixed
        // 86400-second spans.
        EXPECT_EQ(next - day, 23 * hour);
        EXPECT_EQ(cal.startOfDay(next + -1), day);
        EXPECT_EQ(cal.parts(next), (DayParts{2025, 3, 31}));
        EXPECT_EQ(cal.addDays(cal.moment(2025, 10, 26), 1) - cal.moment(2025, 10, 26), 25 * hour);
    }
    {
        // São Paulo skipped the midnight of 4 November 2018: the day began at 01:00.
        test::IcuDefaults saoPaulo("America/Sao_Paulo");
        CalendarDates cal;
        Date noon = Date::fromUnix(1541340000);
        Date start = cal.startOfDay(noon);
        // Noon is 11 hours after the day's 01:00 start: 1541340000 - 11 * 3600 = 1541300400.
        EXPECT_EQ(start.toUnix(), 1541300400); // 03:00 UTC = 01:00 local
        EXPECT_TRUE(cal.sameDay(start, noon));
        EXPECT_FALSE(cal.sameDay(start + -1, noon));
        // Asking for the skipped midnight gives the first instant that exists on that day, the
        // same one startOfDay returns.
        EXPECT_EQ(cal.moment(2018, 11, 4), start);
        EXPECT_EQ(cal.startOfMonth(noon), cal.moment(2018, 11, 1));
        // Steps onto the skipped midnight stay on that day.
        EXPECT_EQ(cal.addDays(cal.moment(2018, 11, 3), 1), start);
        EXPECT_EQ(cal.addMonths(cal.moment(2018, 10, 4), 1), start);
    }
}

TEST_F(CalendarDatesTest, FormatsWithThePatternInTheDefaultZone) {
    Date morning = cal.moment(2024, 3, 5, 9, 7);
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyy年M月d日", "2024年3月5日"},
        {"M/d HH:mm", "3/5 09:07"},
        {"M月d日 HH:mm", "3月5日 09:07"},
        {"yyyy年 M月", "2024年 3月"},
    };
    // One formatter built from a pattern is reused for several dates, beside the one-shot
    // formatDate calls.
    DateFormatter reused("M/d HH:mm");
    for (const Case& c : cases)
        EXPECT_EQ(formatDate(morning, c.pattern), c.text) << c.pattern;
    EXPECT_EQ(reused.format(morning), "3/5 09:07");
    EXPECT_EQ(reused.format(cal.moment(2024, 12, 25, 21, 30)), "12/25 21:30");
    // 16:30 UTC is already the next day in Shanghai.
    EXPECT_EQ(formatDate(Date::fromUnix(1709656200), "M/d HH:mm"), "3/6 00:30");
}
