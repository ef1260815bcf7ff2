#pragma once

#include <limits>

namespace pondril {

// An instant, as seconds since 2001-01-01 00:00:00 UTC (the reference date of the stored form).
struct Date {
    double seconds = 0;

    static Date now();
    // Seconds between the Unix epoch and the reference date.
    static constexpr double referenceOffset = 978307200.0;
    static Date fromUnix(double unixSeconds) { return {unixSeconds - referenceOffset}; }
    double toUnix() const { return seconds + referenceOffset; }
    static Date distantPast() { return {-std::numeric_limits<double>::max()}; }

    Date operator+(double interval) const { return {seconds + interval}; }
    double operator-(const Date& other) const { return seconds - other.seconds; }
    bool operator==(const Date& o) const { return seconds == o.seconds; }
    bool operator!=(const Date& o) const { return seconds != o.seconds; }
    bool operator<(const Date& o) const { return seconds < o.seconds; }
    bool operator>(const Date& o) const { return seconds > o.seconds; }
    bool operator<=(const Date& o) const { return seconds <= o.seconds; }
    bool operator>=(const Date& o) const { return seconds >= o.seconds; }
};

} // namespace pondril
