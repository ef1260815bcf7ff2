#include "library/HistoryCalendar.hpp"

#include "editor/Appearance.hpp"

#include "platform/CalendarDates.hpp"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace pondril {

namespace {

const int cellWidth = 26;
const int cellHeight = 24;
const int gridTop = 52;

// The marked days' own green, a little apart from the application's accent.
const QColor markedColour = QColor::fromRgbF(0.13f, 0.46f, 0.34f, 1.0f);
const QColor secondaryLabel(0, 0, 0, 128);
const QColor tertiaryLabel(0, 0, 0, 66);
const QColor selectedShade(52, 199, 89, 38); // system green at alpha 0.15

// A push button without a bezel, in `tint` over `background`; it never takes the keyboard
// focus from the map.
QPushButton* borderlessButton(const QString& title, QWidget* parent, const QColor& tint,
                              const QColor& background = Qt::transparent, int cornerRadius = 0) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(buttonStyle(tint, background, cornerRadius, "padding: 0;"));
    return button;
}

QLabel* centredLabel(const QString& text, QWidget* parent, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

HistoryCalendar::HistoryCalendar(QWidget* parent) : FlippedView(parent) {}

void HistoryCalendar::reload() {
    CalendarDates cal;
    Date first = cal.startOfMonth(month);
    int offset = (cal.weekday(first) - 2 + 7) % 7; // Monday is weekday 2

    // Day d spans [days[d - 1], the next day's start); the last one ends where the next
    // month begins. Starting from each day's wall time keeps days of 23 or 25 hours right.
    int count = cal.daysInMonth(first);
    std::vector<Date> days;
    for (int d = 1; d <= count; ++d)
        days.push_back(cal.startOfDay(cal.addDays(first, d - 1)));
    std::vector<Date> ends(days.begin() + 1, days.end());
    ends.push_back(cal.startOfMonth(cal.addMonths(first, 1)));
    auto dayOf = [&](Date moment) -> int {
        if (!(moment >= days.front() && moment < ends.back()))
            return -1;
        return static_cast<int>(std::upper_bound(ends.begin(), ends.end(), moment) - ends.begin());
    };

    // One pass over the dates, in place of a scan of them for every day.
    Shown shown{first, {}, selected ? dayOf(*selected) : -1};
    shown.marked.assign(count, false);
    for (Date date : dates)
        if (int index = dayOf(date); index >= 0)
            shown.marked[index] = true;
    // Every save reloads the calendar; most leave what it shows as it was, and building its
    // forty-odd buttons again took most of a small library's save.
    if (shown_ && *shown_ == shown)
        return;
    shown_ = shown;
    days_ = std::move(days);

    // The clicked day button may be among these: Qt guards a button against deletion from
    // its own clicked signal.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;

    auto* header = centredLabel(QString::fromStdString(formatDate(month, "yyyy年 M月")), this,
                                systemFont(12, QFont::DemiBold));
    header->setGeometry(24, 6, 140, 24);

    auto* back = borderlessButton("‹", this, labelColor());
    back->setGeometry(0, 2, 24, 28);
    connect(back, &QPushButton::clicked, this, &HistoryCalendar::previous);
    auto* forward = borderlessButton("›", this, labelColor());
    forward->setGeometry(164, 2, 24, 28);
    connect(forward, &QPushButton::clicked, this, &HistoryCalendar::next);

    const char* const weekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
    for (int i = 0; i < 7; ++i) {
        auto* label = centredLabel(QString::fromUtf8(weekdays[i]), this, systemFont(10));
        label->setStyleSheet("color: " + cssColor(tertiaryLabel) + ";");
        label->setGeometry(i * cellWidth, 32, cellWidth, 18);
    }

    for (int d = 1; d <= count; ++d) {
        bool mark = shown.marked[d - 1];
        const bool shaded = d - 1 == shown.shaded;
        auto* button = borderlessButton(mark ? QString("%1·").arg(d) : QString::number(d), this,
                                        mark ? markedColour : secondaryLabel,
                                        shaded ? selectedShade : QColor(Qt::transparent), 6);
        button->setFont(systemFont(11, mark ? QFont::DemiBold : QFont::Normal));
        button->setToolTip(mark ? "查看当天创建的思维图" : "当天暂无记录");
        int cell = d + offset - 1;
        button->setGeometry(cell % 7 * cellWidth, gridTop + cell / 7 * cellHeight, cellWidth,
                            cellHeight);
        int tag = d - 1;
        connect(button, &QPushButton::clicked, this, [this, tag] { pick(tag); });
    }

    // Children added to a calendar already on screen stay hidden until shown.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->show();
}

void HistoryCalendar::previous() {
    month = CalendarDates().addMonths(month, -1);
    reload();
}

void HistoryCalendar::next() {
    month = CalendarDates().addMonths(month, 1);
    reload();
}

void HistoryCalendar::pick(int tag) {
    if (tag < 0 || tag >= static_cast<int>(days_.size()))
        return;
    selected = days_[tag];
    if (onDay)
        onDay(*selected);
    reload();
}

} // namespace pondril
