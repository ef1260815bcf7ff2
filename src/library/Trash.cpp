// The recently-deleted bin: its list, the read-only preview, restoring and the purge.
#include "editor/App.hpp"

#include "editor/Appearance.hpp"
#include "editor/FlippedView.hpp"
#include "export/Backup.hpp"
#include "library/RecordRow.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "model/NestingLimit.hpp"
#include "platform/PlainText.hpp"
#include "platform/Popover.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

namespace pondril {

namespace fs = std::filesystem;

namespace {

// purgeExpiredTrash removes a bin file once it is at least this many seconds old. The sidebar's
// countdown uses its own 7-day figure.
constexpr double binLifetime = 604800; // seven days, in seconds

// The content modification time of a file, or nothing when it cannot be read.
std::optional<Date> modified(const fs::path& file) {
    // The error_code overload keeps a missing or unreadable file from throwing. Callers read
    // nullopt as an unknown age.
    std::error_code ec;
    fs::file_time_type time = fs::last_write_time(file, ec);
    if (ec)
        return std::nullopt;
    // file_clock's epoch is implementation-defined, so the time is moved to the system clock
    // before its seconds since the Unix epoch are counted.
    auto system = std::chrono::file_clock::to_sys(time);
    double unix = std::chrono::duration<double>(system.time_since_epoch()).count();
    return Date::fromUnix(unix);
}

// The bin files, those whose extension is exactly "json"; nothing when the folder cannot be
// listed.
std::optional<std::vector<fs::path>> binFiles(const fs::path& folder) {
    // A folder that cannot be opened, for example one never created, gives nullopt. An error
    // partway through stops the scan and keeps the files found so far.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::vector<fs::path> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        // The comparison is case-sensitive, so ".JSON" does not match.
        if (it->path().extension() == ".json")
            out.push_back(it->path());
    }
    return out;
}

// Any exception from reading or decoding becomes nullopt, so one damaged file does not stop a
// listing or a purge.
std::optional<Record> readBinFile(const fs::path& file) {
    try {
        return decodeRecord(readWholeFile(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Collects the stored filenames of every attachment libraryAttachments finds in the records. The
// set counts a name shared by several nodes once.
void addNames(std::set<std::string>& names, const std::vector<Record>& records) {
    for (const Attachment& a : libraryAttachments(records))
        names.insert(a.filename);
}

// Wraps an undo or redo snapshot's forest in an otherwise default Record, so addNames can walk it
// like a library record.
Record snapshotRecord(const Forest& roots) {
    Record r;
    r.roots = roots;
    return r;
}

} // namespace

// The bin is a RecentlyDeleted folder beside the library file `file`.
fs::path App::trashFolder() const {
    return file.parent_path() / "RecentlyDeleted";
}

void App::showTrash(QWidget*) {
    // Expired files go before the list is drawn, so no row shows an age past the limit. The day
    // selection is cleared, and refreshDirectory redraws with showingDeleted set.
    purgeExpiredTrash(Date::now());
    showingDeleted = true;
    selectedDay.reset();
    refreshDirectory();
}

void App::renderDeletedList() {
    // A folder that cannot be listed gives an empty list, which ends in the empty-bin hint below.
    std::vector<fs::path> files = binFiles(trashFolder()).value_or(std::vector<fs::path>{});
    // Sorting by file name gives an order that does not depend on directory iteration.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    const Date now = Date::now();
    // The QPointer lets the row and menu callbacks check that the App still exists before calling
    // into it.
    QPointer<App> self(this);
    // y is the top of the next row. Each row takes 60 points: a 32-point button, then the 18-point
    // countdown label at y + 33.
    int y = 6;
    for (const fs::path& path : files) {
        // A file that fails to read or decode gets no row and does not move y.
        std::optional<Record> record = readBinFile(path);
        if (!record)
            continue;
        auto* row =
            new DeletedRecordButton(plainTitle(QString::fromStdString(record->title)), sidebar);
        row->path = path;
        row->setFlat(true);
        row->setFocusPolicy(Qt::NoFocus);
        row->setFont(systemFont(13));
        row->setGeometry(4, y, 188, 32);
        row->setToolTip("点击只读预览 · 右键恢复");
        connect(row, &QPushButton::clicked, this, [self, row] {
            // A copy: the preview's save refreshes the list, which takes the row away.
            std::optional<fs::path> path = row->path;
            if (self)
                self->previewDeleted(path);
        });
        auto* menu = new QMenu;
        QAction* restore = menu->addAction("恢复这份思维图");
        // The action carries the path as its data, besides the copy captured by the lambda below.
        restore->setData(QString::fromStdString(path.string()));
        onChosen(restore, this, [self, path] {
            if (self)
                self->restoreRecord(path);
        });
        row->setRowMenu(menu);
        row->show();

        // Age in days from the file's modification time, where an unreadable time counts as 0.
        // Example: a file modified 2.6 days ago gives whole = 2 and left = 5. At 8 days, left is
        // clamped to 0.
        double age = (now - modified(path).value_or(now)) / 86400;
        long long whole = static_cast<long long>(std::trunc(age));
        long long left = std::max(0LL, 7 - whole);
        sidebarLabel(sidebar, "约 " + QString::number(left) + " 天后删除 · 右键恢复",
                     systemFont(10), QRect(8, y + 33, 180, 18));
        y += 60;
    }
    // y still at 6 means no file produced a row, including when every file failed to decode.
    if (y == 6) {
        sidebarLabel(sidebar, "暂无已删除的思维图", systemFont(11), QRect(6, 12, 186, 24));
        y = 50;
    }
    // The sidebar is sized to its rows plus a 16-point bottom margin.
    sidebar->resize(196, y + 16);
}

void App::previewDeleted(const std::optional<fs::path>& path) {
    if (!path)
        return;
    Record record;
    // Decoding comes first, so a bad file leaves the current map, selection and title as they
    // were.
    try {
        record = decodeRecord(readWholeFile(*path));
    } catch (const Error& error) {
        backupError(error);
        return;
    }
    // Skipped when a bin record is already shown, since roots then hold that preview and not the
    // open record.
    if (!deletedPath) {
        // The open record's latest edits are stored before its roots leave the map.
        clearFirstResponder();
        save();
    }
    // Closed because its node belongs to the map being replaced.
    if (materialsPopover)
        materialsPopover->closePopover();
    // deletedPath is what makes the map read-only: updateMaterials and pasteScreenshot return
    // early while it is set.
    deletedPath = *path;
    roots = record.roots;
    selected = std::nullopt;
    render();
    fitMap();
    if (window)
        window->setWindowTitle("pondril · " +
                               plainWindowTitle(QString::fromStdString(record.title)) +
                               "（最近删除 · 只读）");
    status->setText("最近删除 · 只读 · 右键文件名可恢复 · 删除满 7 天自动清理");
}

void App::leaveDeletedView() {
    // Does nothing outside a preview.
    if (!deletedPath)
        return;
    if (materialsPopover)
        materialsPopover->closePopover();
    deletedPath.reset();
    const Record* open = activeRecord();
    // With no active record the map is empty. Otherwise its first root is selected.
    roots = open ? open->roots : Forest{};
    selected = roots.empty() ? std::nullopt : std::optional<Uuid>(roots.front().id);
    render();
    fitMap();
    refreshDirectory();
    // The map is editable again: the bin's read-only text would no longer be true.
    showSaveState();
}

void App::restoreRecord(const fs::path& path) {
    clearFirstResponder();
    // The library written below must be the last: an earlier save landing after it would
    // drop the restored record from the file once its bin file is gone.
    saveAndWait();
    Record record;
    std::vector<Record> restored;
    try {
        // Decoding, the id check and the nesting check all run before anything is written. Any
        // failure leaves the library file, records and bin file unchanged.
        record = decodeRecord(readWholeFile(path));
        // If the library already holds a record with this id, the restored one gets a fresh id so
        // the two stay distinct.
        if (std::any_of(records.begin(), records.end(),
                        [&](const Record& r) { return r.id == record.id; }))
            record.id = Uuid::random();
        // The restored record goes first, ahead of the existing records in their current order.
        restored.reserve(records.size() + 1);
        restored.push_back(record);
        restored.insert(restored.end(), records.begin(), records.end());
        // Every record is checked, not only the restored one. The first that nests too deep throws
        // nestingError with its title.
        for (const Record& r : restored)
            if (nestsTooDeep(r.roots))
                throw nestingError(r.title);
        // The library file is written before records changes, so memory never names a record the
        // file lacks.
        writeFileAtomically(libraryFile(), encodeLibrary(restored, active));
    } catch (const Error& error) {
        backupError(error);
        return;
    }
    records = std::move(restored);
    refreshDirectory();
    // The bin file is removed only after the library is written. If removal fails, the record
    // exists in both places rather than in neither.
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        backupError(Error(ec.category().name(), ec.value(), ec.message()));
        return;
    }
    // Restoring the record being previewed returns the map to the open record.
    if (deletedPath == path) {
        leaveDeletedView();
        // The map shows the open record again, no longer the read-only one.
        if (const Record* open = activeRecord(); open && window)
            window->setWindowTitle("pondril · " +
                                   plainWindowTitle(QString::fromStdString(open->title)));
    }
    refreshDirectory();
    status->setText("已恢复：" + QString::fromStdString(record.title));
}

void App::purgeExpiredTrash(Date now) {
    std::optional<std::vector<fs::path>> listed = binFiles(trashFolder());
    if (!listed)
        return;
    std::set<std::string> removed;
    for (const fs::path& path : *listed) {
        std::optional<Date> time = modified(path);
        // A file with an unreadable time is kept. The test is inclusive: a file exactly
        // binLifetime seconds old is removed.
        if (!time || now - *time < binLifetime)
            continue;
        // The file is read before removal so its attachment names are known. A file that fails to
        // decode is still removed, but frees no attachments.
        std::optional<Record> record = readBinFile(path);
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) {
            // The file stays, so a later purge tries it again.
            status->setText("部分过期记录清理失败，下次重试");
            continue;
        }
        if (record)
            addNames(removed, {*record});
    }
    // No expired file named any attachment, so no attachment file can be freed.
    if (removed.empty())
        return;

    // An attachment file is kept while anything still names it: library records, bin files that
    // survived the purge, or undo and redo snapshots.
    std::set<std::string> used;
    addNames(used, records);
    std::vector<Record> remaining;
    // The bin is listed again after the removals, so only the files still there count.
    for (const fs::path& path : binFiles(trashFolder()).value_or(std::vector<fs::path>{}))
        if (std::optional<Record> record = readBinFile(path))
            remaining.push_back(std::move(*record));
    addNames(used, remaining);
    for (const auto* stack : {&history, &future})
        for (const Forest& snapshot : *stack)
            addNames(used, {snapshotRecord(snapshot)});

    // A save still on its way may name what the library no longer does: the files go only
    // once library.json stops naming them.
    flushSaves();
    // Example: removed holds A and B and used holds B, so only A's file is deleted.
    for (const std::string& name : removed) {
        if (used.count(name))
            continue;
        fs::path stored;
        try {
            // A name that safeAttachment rejects with an Error is skipped.
            stored = safeAttachment(name, assets());
        } catch (const Error&) {
            continue;
        }
        std::error_code ec;
        // A failed removal is ignored and not reported.
        fs::remove(stored, ec);
    }
}

} // namespace pondril
