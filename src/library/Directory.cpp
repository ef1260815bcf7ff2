// The sidebar's dynamic content: the filter highlight, the revisit count, the calendar marks,
// the record list and the window title, all rebuilt from the library on every refresh.
#include "editor/App.hpp"

#include "editor/Appearance.hpp"
#include "editor/FlippedView.hpp"
#include "editor/LayoutConstant.hpp"
#include "editor/WindowViews.hpp"
#include "library/HistoryCalendar.hpp"
#include "library/RecordRow.hpp"
#include "platform/CalendarDates.hpp"
#include "platform/Services.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <numeric>

namespace pondril {

namespace {

void styleFilter(QPushButton* button, bool lit, const QColor& green) {
    if (!button)
        return;
    QColor tint = lit ? green : secondaryLabelColor();
    button->setFont(systemFont(12, lit ? QFont::DemiBold : QFont::Normal));
    QColor background = green;
    background.setAlphaF(lit ? 0.12f : 0.0f);
    button->setStyleSheet(buttonStyle(tint, background, 7, "padding: 3px 8px;"));
}

// The record a menu item names, read from its represented object.
std::optional<Uuid> itemRecord(const QAction* item) {
    return Uuid::parse(item->data().toString().toStdString());
}

std::size_t revisitMarks(const Forest& nodes) {
    std::size_t marks = 0;
    for (const Thought& node : nodes)
        marks += (node.revisit.value_or(false) ? 1 : 0) + revisitMarks(node.children);
    return marks;
}

} // namespace

void App::refreshDirectory() {
    CalendarDates cal;
    const Date now = Date::now();
    bool today = selectedDay && cal.sameDay(*selectedDay, now);
    styleFilter(allDatesButton, !showingDeleted && !selectedDay, green);
    styleFilter(todayDatesButton, !showingDeleted && today, green);
    styleFilter(deletedDatesButton, showingDeleted, green);

    // The marks of the library as the idea list sees it (the open map as edited), counted in
    // place: every save refreshes this, and a copy of the library cost a large one's save.
    std::size_t marked = 0;
    const Record* open = snapshotOpenRecord();
    for (const Record& record : records)
        marked += revisitMarks(&record == open ? roots : record.roots);
    revisitButton->setText("待延展 · " + QString::number(marked));

    calendarView->dates.clear();
    for (const Record& r : records)
        if (r.created)
            calendarView->dates.push_back(*r.created);
    calendarView->selected = selectedDay;
    calendarView->reload();

    // A row may be refreshed away inside its own click: its views leave the list now and are
    // deleted once that event is over.
    for (QWidget* child : sidebar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }

    if (showingDeleted) {
        renderDeletedList();
        return;
    }

    int y = 4;
    QString lastHeader;
    DateFormatter dayFormat("yyyy年M月d日");
    DateFormatter captionFormat("M/d HH:mm");
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return records[a].created.value_or(Date::distantPast()) >
               records[b].created.value_or(Date::distantPast());
    });
    const Date yesterday = cal.addDays(now, -1);
    QPointer<App> self(this);
    // Only the first record with the active id is the open one; another sharing it is not.
    const Record* openRecord = activeRecord();
    for (std::size_t i : order) {
        const Record& r = records[i];
        if (selectedDay && !(r.created && cal.sameDay(*r.created, *selectedDay)))
            continue;
        QString header;
        if (!r.created)
            header = "旧记录 · 创建日期未知";
        else if (cal.sameDay(*r.created, now))
            header = "今天创建";
        else if (cal.sameDay(*r.created, yesterday))
            header = "昨天创建";
        else
            header = QString::fromStdString(dayFormat.format(*r.created));
        if (header != lastHeader) {
            sidebarLabel(sidebar, header, systemFont(11, QFont::Medium), QRect(6, y + 8, 184, 18));
            y += 34;
            lastHeader = header;
        }

        bool open = &r == openRecord;
        QString title = QString::fromStdString(r.title);
        auto* row = new RecordButton((open ? "●  " : "    ") + title, sidebar);
        row->setFlat(true);
        row->setFocusPolicy(Qt::NoFocus);
        row->setToolTip(title);
        row->setGeometry(2, y, 190, 34);
        row->setFont(systemFont(13, open ? QFont::DemiBold : QFont::Normal));
        row->tint = open ? green : labelColor();
        if (open) {
            QColor shade = green;
            shade.setAlphaF(0.09f);
            row->background = shade;
            row->cornerRadius = 6;
        }
        int tag = static_cast<int>(i);
        row->setProperty("tag", tag);
        connect(row, &QPushButton::clicked, this, [self, tag] {
            if (self)
                self->openRecord(tag);
        });

        auto* menu = new QMenu;
        const QString id = QString::fromStdString(r.id.toString()).toUpper();
        auto item = [&](const char* text, void (App::*command)(const Uuid&)) {
            QAction* action = menu->addAction(text);
            action->setData(id);
            onChosen(action, this, [self, action, command] {
                if (!self)
                    return;
                if (auto record = itemRecord(action))
                    (self.data()->*command)(*record);
            });
        };
        item("重命名…", &App::renameRecord);
        QAction* saveItem = menu->addAction("保存");
        saveItem->setData(id);
        onChosen(saveItem, this, [self] {
            if (self)
                self->saveRecord();
        });
        menu->addSeparator();
        item("删除（移到最近删除）", &App::deleteRecord);
        row->setRowMenu(menu);
        row->show();

        sidebarLabel(sidebar, "修改于 " + QString::fromStdString(captionFormat.format(r.updated)),
                     systemFont(10), QRect(14, y + 34, 178, 17));
        y += 60;
    }
    if (selectedDay && y == 4) {
        sidebarLabel(sidebar, "这一天还没有创建记录", systemFont(11), QRect(4, 12, 188, 22));
        y = 40;
    }
    sidebar->resize(196, std::max(y + 20, 100));

    if (window) {
        const Record* open = activeRecord();
        window->setWindowTitle("pondril · " +
                               (open ? QString::fromStdString(open->title) : QString()));
    }
}

void App::applyDirectoryVisibility() {
    directoryLeading->setConstant(directoryHidden ? -220 : 0);
    directoryView->setVisible(!directoryHidden);
    directoryButton->setText(directoryHidden ? "显示目录" : "收起目录");
    directoryButton->setToolTip("展开或收起历史记录目录");
    if (auto* content = qobject_cast<ContentView*>(contentView.data()))
        content->layoutViews();
}

void App::toggleDirectory() {
    directoryHidden = !directoryHidden;
    services.setDefaultValue("directoryHidden", directoryHidden);
    applyDirectoryVisibility();
}

void App::clearDateFilter() {
    leaveDeletedView();
    showingDeleted = false;
    selectedDay.reset();
    refreshDirectory();
}

void App::showToday() {
    leaveDeletedView();
    showingDeleted = false;
    selectedDay = Date::now();
    calendarView->month = *selectedDay;
    refreshDirectory();
}

void App::pickDay(Date day) {
    leaveDeletedView();
    showingDeleted = false;
    selectedDay = day;
    refreshDirectory();
}

} // namespace pondril
