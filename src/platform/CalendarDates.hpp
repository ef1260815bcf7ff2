#pragma once

#include "model/Date.hpp"

#include <unicode/uversion.h>

#include <memory>
#include <string>

U_NAMESPACE_BEGIN
class Calendar;
class SimpleDateFormat;
U_NAMESPACE_END

namespace pondril {

// A moment's place in the calendar. `year` counts without eras (the Gregorian year in the
// Gregorian calendar); `month` runs from 1; `day` is the day of the month.
struct DayParts {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const DayParts&) const = default;
};

// Day arithmetic in the user's calendar, in the default locale and time zone as they are when
// the object is made. Days are calendar days there, so a day may last 23 or 25 hours and begin
// after 00:00 where the clocks skip midnight. Make one for a batch of questions; an object is
// not to be shared between threads.
class CalendarDates {
public:
    CalendarDates();
    ~CalendarDates();
    CalendarDates(const CalendarDates&) = delete;
    CalendarDates& operator=(const CalendarDates&) = delete;

    // The first moment of the day that holds `moment`.
    Date startOfDay(Date moment) const;
    // The first moment of day 1 of the month that holds `moment`.
    Date startOfMonth(Date moment) const;
    // Both moments fall on the same calendar day.
    bool sameDay(Date a, Date b) const;
    DayParts parts(Date moment) const;
    // 1 = Sunday, 2 = Monday … 7 = Saturday, whatever the region's first weekday.
    int weekday(Date moment) const;
    // How many days the month holding `moment` has.
    int daysInMonth(Date moment) const;
    // The same time of day `days` calendar days later (earlier when negative); a time the
    // clocks skip on the target day becomes the next one that exists.
    Date addDays(Date moment, int days) const;
    // `months` calendar months later, at the same time of day; a day the target month lacks
    // becomes its last day (31 March minus one month is 28 or 29 February).
    Date addMonths(Date moment, int months) const;
    // The moment at that wall-clock time; `month` from 1. Out-of-range values roll over.
    Date moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;

private:
    std::unique_ptr<icu::Calendar> calendar_;
};

// Formats moments with one date pattern ("yyyy年M月d日", "M/d HH:mm" …) in the default locale,
// calendar and time zone as they are when the formatter is made. Texts are UTF-8. Reuse one
// formatter for many moments; an object is not to be shared between threads.
class DateFormatter {
public:
    explicit DateFormatter(const std::string& pattern);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string format(Date moment) const;

private:
    std::unique_ptr<icu::SimpleDateFormat> format_;
};

// One moment formatted with `pattern`, as DateFormatter does.
std::string formatDate(Date moment, const std::string& pattern);

} // namespace pondril
