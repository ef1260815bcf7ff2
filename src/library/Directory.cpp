// The sidebar's dynamic content: the filter highlight, the revisit count, the calendar marks,
// the record list and the window title, all brought up to date with the library on every
// refresh.
#include "editor/App.hpp"

#include "editor/Appearance.hpp"
#include "editor/FlippedView.hpp"
#include "editor/LayoutConstant.hpp"
#include "editor/WindowViews.hpp"
#include "library/HistoryCalendar.hpp"
#include "library/RecordRow.hpp"
#include "platform/CalendarDates.hpp"
#include "platform/PlainText.hpp"
#include "platform/Services.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace pondril {

namespace {

void styleFilter(QPushButton* button, bool lit, const QColor& green) {
    if (!button)
        return;
    QColor tint = lit ? green : secondaryLabelColor();
    const QFont font = systemFont(12, lit ? QFont::DemiBold : QFont::Normal);
    if (button->font() != font)
        button->setFont(font);
    // A style sheet set again polishes the button again, even when it is the same.
    QColor background = green;
    background.setAlphaF(lit ? 0.12f : 0.0f);
    const QString sheet = buttonStyle(tint, background, 7, "padding: 3px 8px;");
    if (button->styleSheet() != sheet)
        button->setStyleSheet(sheet);
}

// The record a menu item names, read from its represented object.
std::optional<Uuid> itemRecord(const QAction* item) {
    return Uuid::parse(item->data().toString().toStdString());
}

// The nodes marked for revisiting. Every save counts them again, so each child list's count is
// kept: a count after an edit walks only the lists the edit changed.
std::size_t revisitMarks(const Forest& nodes) {
    static HeldListMemo<Thought, std::size_t> counted;
    if (nodes.empty())
        return 0;
    if (const std::size_t* known = counted.find(nodes))
        return *known;
    std::size_t marks = 0;
    for (const Thought& node : nodes)
        marks += (node.revisit.value_or(false) ? 1 : 0) + revisitMarks(node.children);
    counted.keep(nodes, marks);
    return marks;
}

const char* const headerProperty = "dayHeader";

void setGeometryIfMoved(QWidget* view, const QRect& frame) {
    if (view->geometry() != frame)
        view->setGeometry(frame);
}

// Takes a view out of the list now; it is deleted once the current event is over, since a row
// may be refreshed away inside its own click.
void discard(QWidget* view) {
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

// The views a refresh may use again, taken from the list as it stood; whatever is not taken
// again leaves the list when the refresh is over.
class SidebarViews {
public:
    // Sorts the list's views into those a refresh may use again (only when `reuse`) and
    // discards the rest.
    SidebarViews(QWidget* list, bool reuse) {
        const auto views = list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        std::set<QWidget*> captions;
        for (QWidget* view : views)
            if (auto* row = qobject_cast<RecordButton*>(view); row && row->record && row->caption)
                captions.insert(row->caption);
        for (QWidget* view : views) {
            auto* row = qobject_cast<RecordButton*>(view);
            const QVariant header = view->property(headerProperty);
            if (reuse && captions.count(view))
                continue; // goes with its row
            if (reuse && row && row->record)
                keepRow(row);
            else if (reuse && header.isValid())
                keepHeader(static_cast<QLabel*>(view), header.toString());
            else
                discard(view);
        }
    }
    SidebarViews(const SidebarViews&) = delete;
    SidebarViews& operator=(const SidebarViews&) = delete;
    ~SidebarViews() {
        for (auto& [id, rows] : rows_)
            for (RecordButton* row : rows) {
                if (row->caption)
                    discard(row->caption);
                discard(row);
            }
        for (auto& [text, label] : headers_)
            discard(label);
    }

    void keepRow(RecordButton* row) { rows_[*row->record].push_back(row); }
    void keepHeader(QLabel* label, const QString& text) { headers_.emplace(text, label); }

    // The first kept row of the record (records may share an id; each gets a row of its own).
    RecordButton* takeRow(const Uuid& id) {
        auto found = rows_.find(id);
        if (found == rows_.end() || found->second.empty())
            return nullptr;
        RecordButton* row = found->second.front();
        found->second.erase(found->second.begin());
        return row;
    }
    QLabel* takeHeader(const QString& text) {
        auto found = headers_.find(text);
        if (found == headers_.end())
            return nullptr;
        QLabel* label = found->second;
        headers_.erase(found);
        return label;
    }

private:
    std::map<Uuid, std::vector<RecordButton*>> rows_;
    std::multimap<QString, QLabel*> headers_;
};

// A new row of the record list: a click opens the record at the row's tag, and its menu
// names the record by id.
RecordButton* makeRecordRow(App& app, QWidget* list, const Uuid& id) {
    auto* row = new RecordButton(list);
    row->record = id;
    row->setFlat(true);
    row->setFocusPolicy(Qt::NoFocus);
    QPointer<App> self(&app);
    QObject::connect(row, &QPushButton::clicked, &app, [self, row] {
        if (self)
            self->openRecord(row->property("tag").toInt());
    });

    auto* menu = new QMenu;
    const QString text = QString::fromStdString(id.toString()).toUpper();
    auto item = [&](const char* title, void (App::*command)(const Uuid&)) {
        QAction* action = menu->addAction(title);
        action->setData(text);
        onChosen(action, &app, [self, action, command] {
            if (!self)
                return;
            if (auto record = itemRecord(action))
                (self.data()->*command)(*record);
        });
    };
    item("重命名…", &App::renameRecord);
    QAction* saveItem = menu->addAction("保存");
    saveItem->setData(text);
    onChosen(saveItem, &app, [self] {
        if (self)
            self->saveRecord();
    });
    menu->addSeparator();
    item("删除（移到最近删除）", &App::deleteRecord);
    row->setRowMenu(menu);
    row->show();
    return row;
}

// Gives a row the look of its record at position `tag` of the library, setting only what
// differs from what it shows.
void styleRecordRow(RecordButton* row, const std::string& title, bool open, int tag, int y,
                    const QColor& green) {
    const QString name = QString::fromStdString(title);
    const QString text = (open ? "●  " : "    ") + plainTitle(name);
    if (row->text() != text)
        row->setText(text);
    if (const QString tip = plainToolTip(name); row->toolTip() != tip)
        row->setToolTip(tip);
    setGeometryIfMoved(row, QRect(2, y, 190, 34));
    const QFont font = systemFont(13, open ? QFont::DemiBold : QFont::Normal);
    if (row->font() != font)
        row->setFont(font);
    const QColor tint = open ? green : labelColor();
    std::optional<QColor> background;
    if (open) {
        QColor shade = green;
        shade.setAlphaF(0.09f);
        background = shade;
    }
    const int cornerRadius = open ? 6 : 0;
    if (row->tint != tint || row->background != background || row->cornerRadius != cornerRadius) {
        row->tint = tint;
        row->background = background;
        row->cornerRadius = cornerRadius;
        row->update();
    }
    row->setProperty("tag", tag);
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
    const QString marks = "待延展 · " + QString::number(marked);
    if (revisitButton->text() != marks)
        revisitButton->setText(marks);

    calendarView->dates.clear();
    for (const Record& r : records)
        if (r.created)
            calendarView->dates.push_back(*r.created);
    calendarView->selected = selectedDay;
    calendarView->reload();

    // Rows, their captions and the day headers stay from one refresh to the next, and only
    // what changed in them is set again: a save refreshes the list, and a large library's
    // rows cost more to build than its file to write. Every other view of the list goes.
    SidebarViews kept(sidebar, !showingDeleted);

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
            const QRect frame(6, y + 8, 184, 18);
            if (QLabel* label = kept.takeHeader(header))
                setGeometryIfMoved(label, frame);
            else
                sidebarLabel(sidebar, header, systemFont(11, QFont::Medium), frame)
                    ->setProperty(headerProperty, header);
            y += 34;
            lastHeader = header;
        }

        RecordButton* row = kept.takeRow(r.id);
        if (!row)
            row = makeRecordRow(*this, sidebar, r.id);
        styleRecordRow(row, r.title, &r == openRecord, static_cast<int>(i), y, green);
        const QString caption = "修改于 " + QString::fromStdString(captionFormat.format(r.updated));
        const QRect captionFrame(14, y + 34, 178, 17);
        if (!row->caption) {
            row->caption = sidebarLabel(sidebar, caption, systemFont(10), captionFrame);
        } else {
            if (row->caption->text() != caption)
                row->caption->setText(caption);
            setGeometryIfMoved(row->caption, captionFrame);
        }
        y += 60;
    }
    if (selectedDay && y == 4) {
        sidebarLabel(sidebar, "这一天还没有创建记录", systemFont(11), QRect(4, 12, 188, 22));
        y = 40;
    }
    sidebar->resize(196, std::max(y + 20, 100));

    if (window) {
        const Record* open = activeRecord();
        window->setWindowTitle(
            "pondril · " +
            (open ? plainWindowTitle(QString::fromStdString(open->title)) : QString()));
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
