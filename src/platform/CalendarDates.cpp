/*
 * Wraps ICU's calendar for day arithmetic and its SimpleDateFormat for formatting, in the default
 * locale and time zone. Each CalendarDates method loads its moment into the one calendar with
 * setTime, reads or changes fields, and reads back the result, so every call overwrites the state
 * left by the one before. Moments cross between Date's Unix seconds and ICU's milliseconds through
 * toUDate and fromUDate. ICU errors collect in a local status that is checked once at the end, and
 * a failure throws Error.
 */
#include "platform/CalendarDates.hpp"

#include "model/Error.hpp"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>

namespace pondril {

namespace {

UDate toUDate(Date moment) {
    // ICU's UDate counts milliseconds since the Unix epoch, so 1.5 seconds becomes 1500.0.
    return moment.toUnix() * 1000.0;
}
Date fromUDate(UDate millis) {
    return Date::fromUnix(millis / 1000.0);
}

// ICU fails only without its data; the error then stops the command that asked.
void check(UErrorCode status) {
    if (U_FAILURE(status))
        throw Error("ICU", static_cast<int>(status));
}

void clearTimeOfDay(icu::Calendar& calendar) {
    // Only the fields are set here; the calendar works out the moment at the next getTime, where
    // the wall-time options from the constructor settle a skipped or repeated midnight.
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

} // namespace

CalendarDates::CalendarDates() {
    UErrorCode status = U_ZERO_ERROR;
    calendar_.reset(icu::Calendar::createInstance(status));
    check(status);
    // A midnight the clocks skip begins the day at the first wall time that exists; a repeated
    // one at its first occurrence.
    calendar_->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar_->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
}

CalendarDates::~CalendarDates() = default;

Date CalendarDates::startOfDay(Date moment) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(moment), status);
    clearTimeOfDay(*calendar_);
    // An ICU call does nothing once status holds a failure, so the single check after getTime also
    // covers the setTime before it.
    UDate start = calendar_->getTime(status);
    check(status);
    return fromUDate(start);
}

Date CalendarDates::startOfMonth(Date moment) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(moment), status);
    calendar_->set(UCAL_DATE, 1);
    clearTimeOfDay(*calendar_);
    UDate start = calendar_->getTime(status);
    check(status);
    return fromUDate(start);
}

bool CalendarDates::sameDay(Date a, Date b) const {
    // The Julian day field counts local days, whatever the calendar's months and eras.
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(a), status);
    int32_t dayA = calendar_->get(UCAL_JULIAN_DAY, status);
    calendar_->setTime(toUDate(b), status);
    int32_t dayB = calendar_->get(UCAL_JULIAN_DAY, status);
    check(status);
    return dayA == dayB;
}

DayParts CalendarDates::parts(Date moment) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(moment), status);
    DayParts result{calendar_->get(UCAL_EXTENDED_YEAR, status),
                    calendar_->get(UCAL_MONTH, status) + 1, calendar_->get(UCAL_DATE, status)};
    check(status);
    return result;
}

int CalendarDates::weekday(Date moment) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(moment), status);
    int result = calendar_->get(UCAL_DAY_OF_WEEK, status); // UCAL_SUNDAY is 1
    check(status);
    return result;
}

int CalendarDates::daysInMonth(Date moment) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(moment), status);
    // The actual maximum is the month's real length, such as 29 for February of a leap year, not
    // the field's greatest possible 31.
    int result = calendar_->getActualMaximum(UCAL_DATE, status);
    check(status);
    return result;
}

Date CalendarDates::addDays(Date moment, int days) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(moment), status);
    // Adding to the day of the month carries across month and year ends: 30 January plus 3 days is
    // 2 February.
    calendar_->add(UCAL_DATE, days, status);
    UDate result = calendar_->getTime(status);
    check(status);
    return fromUDate(result);
}

Date CalendarDates::addMonths(Date moment, int months) const {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(toUDate(moment), status);
    calendar_->add(UCAL_MONTH, months, status); // pins the day to the target month's last
    UDate result = calendar_->getTime(status);
    check(status);
    return fromUDate(result);
}

Date CalendarDates::moment(int year, int month, int day, int hour, int minute, int second) const {
    UErrorCode status = U_ZERO_ERROR;
    // Clearing resets every field, so nothing left from an earlier setTime enters the result;
    // out-of-range fields roll over at getTime, so month 13 of 2024 gives January 2025.
    calendar_->clear();
    calendar_->set(UCAL_EXTENDED_YEAR, year);
    calendar_->set(UCAL_MONTH, month - 1);
    calendar_->set(UCAL_DATE, day);
    calendar_->set(UCAL_HOUR_OF_DAY, hour);
    calendar_->set(UCAL_MINUTE, minute);
    calendar_->set(UCAL_SECOND, second);
    UDate result = calendar_->getTime(status);
    check(status);
    return fromUDate(result);
}

DateFormatter::DateFormatter(const std::string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    format_ =
        std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), status);
    check(status);
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(Date moment) const {
    icu::UnicodeString text;
    format_->format(toUDate(moment), text);
    std::string result;
    // ICU formats into UTF-16, and the text is converted to UTF-8 for the caller.
    text.toUTF8String(result);
    return result;
}

std::string formatDate(Date moment, const std::string& pattern) {
    // Each call builds a new formatter and parses the pattern again, which DateFormatter avoids
    // when it is reused.
    return DateFormatter(pattern).format(moment);
}

} // namespace pondril
