#pragma once

#include "editor/FlippedView.hpp"
#include "model/Date.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace pondril {

// The month calendar of the sidebar. Its owner gives it the moments to mark and the day to
// shade, calls reload(), and hears of a picked day through `onDay`. Weeks start on Monday.
class HistoryCalendar : public FlippedView {
    Q_OBJECT
public:
    // Builds no subviews: the calendar stays empty until the first reload().
    explicit HistoryCalendar(QWidget* parent = nullptr);

    // Moments to mark; a day is marked when any of them falls on it.
    std::vector<Date> dates;
    // Any moment inside the month to show.
    Date month = Date::now();
    // Any moment inside the day to shade.
    std::optional<Date> selected;
    // Called with the first moment of a day the user picks.
    std::function<void(Date)> onDay;

    // Builds the shown month again from the fields, unless it would show what it shows.
    void reload();
    // Shows the month before or after; neither changes `selected`.
    void previous();
    void next();
    // Picks the day whose button has this tag (the index into the shown month's days).
    void pick(int tag);

private:
    // What the built subviews show: the month, its marked days, the shaded day's index.
    struct Shown {
        Date month;
        std::vector<bool> marked;
        int shaded = -1;
        bool operator==(const Shown& other) const {
            return month == other.month && marked == other.marked && shaded == other.shaded;
        }
    };

    // The first moment of each day of the shown month, index 0 = day 1.
    std::vector<Date> days_;
    std::optional<Shown> shown_;
};

} // namespace pondril
