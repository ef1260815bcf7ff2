// The commands on whole records: open, new, rename, save and delete into the bin.
#include "editor/App.hpp"

#include "library/HistoryCalendar.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "model/NestingLimit.hpp"
#include "platform/CalendarDates.hpp"
#include "platform/Popover.hpp"
#include "platform/Services.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>

#include <algorithm>

namespace pondril {

namespace {

void closeIfOpen(const QPointer<Popover>& popover) {
    if (popover)
        popover->closePopover();
}

// A library that the next start-up could not read is never written.
void checkNesting(const Record& record) {
    if (nestsTooDeep(record.roots))
        throw nestingError(record.title);
}

std::optional<Uuid> firstRoot(const Forest& roots) {
    if (roots.empty())
        return std::nullopt;
    return roots.front().id;
}

} // namespace

void App::openRecord(int tag) {
    leaveDeletedView();
    closeIfOpen(materialsPopover);
    clearFirstResponder();
    save();
    if (tag < 0 || static_cast<std::size_t>(tag) >= records.size())
        return;
    // A row whose id an earlier record repeats opens that earlier record, the one every save
    // writes to; the row's own record is kept as stored.
    active = records[static_cast<std::size_t>(tag)].id;
    roots = activeRecord()->roots;
    selected = firstRoot(roots);
    history.clear();
    future.clear();
    search->setText(QString());
    refreshDirectory();
    render();
    fitMap();
    save();
}

void App::newRecord() {
    leaveDeletedView();
    closeIfOpen(materialsPopover);
    clearFirstResponder();
    save();
    showingDeleted = false;
    selectedDay.reset();
    const Date now = Date::now();
    calendarView->month = now;
    Record record(Uuid::random(), formatDate(now, "M月d日 HH:mm") + " 的念头", {Thought("")}, now,
                  now);
    records.insert(records.begin(), record);
    active = record.id;
    roots = record.roots;
    selected = roots.front().id;
    history.clear();
    future.clear();
    refreshDirectory();
    render();
    fitMap();
    save();
    focus();
}

void App::renameRecord(const Uuid& id) {
    auto find = [&] {
        return std::find_if(records.begin(), records.end(),
                            [&](const Record& r) { return r.id == id; });
    };
    auto record = find();
    if (record == records.end())
        return;
    clearFirstResponder();
    AlertRequest request;
    request.message = "为这份思维图命名";
    request.buttons = {"保存", "取消"};
    request.textField = QString::fromStdString(record->title);
    AlertResponse answer = services.alert(window, request);
    if (answer.button != 0)
        return;
    QString title = answer.fieldText.trimmed();
    record = find(); // the alert's event loop may have changed the library
    if (title.isEmpty() || record == records.end())
        return;
    record->title = title.toStdString();
    record->updated = Date::now();
    save();
    refreshDirectory();
}

void App::saveRecord() {
    clearFirstResponder();
    save();
}

void App::deleteRecord(const Uuid& id) {
    clearFirstResponder();
    // The file is written below from memory: the save asked for now must not land after it.
    saveAndWait();
    auto record =
        std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
    if (record == records.end())
        return;
    const Record deleted = *record;
    // Only this record goes: another that shares its id stays.
    // The record found is the first with its id, so it is the open one exactly when the id is
    // the active one; the next open record may share that id.
    const bool openGoes = id == active;
    std::vector<Record> remaining = records;
    remaining.erase(remaining.begin() + (record - records.begin()));
    const Date now = Date::now();
    if (remaining.empty())
        remaining.emplace_back(Uuid::random(), "新的思维图", Forest{Thought("")}, now, now);
    const Uuid nextActive = openGoes ? remaining.front().id : active;
    try {
        checkNesting(deleted);
        createFolders(trashFolder());
        // A fresh name, never the record's id: the same record may be deleted again after a
        // restore.
        writeFileAtomically(trashFolder() / (Uuid::random().toString() + ".json"),
                            encodeRecord(deleted));
        for (const Record& r : remaining)
            checkNesting(r);
        writeFileAtomically(libraryFile(), encodeLibrary(remaining, nextActive));
    } catch (const Error& error) {
        backupError(error);
        return;
    }
    closeIfOpen(materialsPopover);
    closeIfOpen(searchPopover);
    records = std::move(remaining);
    if (openGoes) {
        active = nextActive;
        roots = records.front().roots;
        selected = firstRoot(roots);
        history.clear();
        future.clear();
        render();
        fitMap();
    }
    refreshDirectory();
    status->setText("已移到最近删除，可随时恢复：" + QString::fromStdString(deleted.title));
}

} // namespace pondril
