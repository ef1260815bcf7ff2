// The library store: the start-up load and every save of library.json.
#include "editor/App.hpp"

#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/LibraryWriter.hpp"
#include "model/ModelJson.hpp"
#include "model/NestingLimit.hpp"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace pondril {

namespace fs = std::filesystem;

namespace {

// The files the program writes into the storage folder: library.json and the safety copies
// of backup imports, "before-import-" + a UUID + ".json".
bool isOwnStorageFile(std::string_view name) {
    constexpr std::string_view prefix = "before-import-", suffix = ".json";
    if (name == "library.json")
        return true;
    if (!name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const std::string_view id =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::optional<Uuid> parsed = Uuid::parse(id);
    return parsed && parsed->toString() == id;
}

} // namespace

fs::path App::libraryFile() const {
    return file.parent_path() / "library.json";
}

fs::path App::assets() const {
    return file.parent_path() / "Attachments";
}

void App::loadLibrary() {
    // A place that cannot be looked at throws here: it is never taken for an empty one.
    if (entryExists(libraryFile())) {
        Library library = decodeLibrary(readWholeFile(libraryFile()));
        if (library.records.empty())
            throw Error("Quiverfen", 1);
        records = std::move(library.records);
        active = library.active;
    } else {
        Forest first{Thought("此刻，我想……")};
        if (entryExists(file))
            first = decodeNotebook(readWholeFile(file)).roots;
        Record record(Uuid::random(), "我的第一份思维图", std::move(first), Date::now(),
                      std::nullopt);
        active = record.id;
        records = {std::move(record)};
    }
    // The first record with the id is the open one, here as in every save and lookup; a later
    // record that shares the id is kept as it is.
    if (!activeRecord())
        active = records.front().id;
    roots = activeRecord()->roots;
    storageReady = true;
    // What a write of library.json or of a safety copy left when the program was killed
    // midway: hidden, never read, and as large as the library.
    removeUnfinishedWrites(libraryFile().parent_path(), isOwnStorageFile);
}

const Record* App::activeRecord() const {
    auto open = std::find_if(records.begin(), records.end(),
                             [&](const Record& r) { return r.id == active; });
    return open != records.end() ? &*open : nullptr;
}

Record* App::activeRecord() {
    return const_cast<Record*>(std::as_const(*this).activeRecord());
}

namespace {

QString savedStatus(const std::string& title) {
    return "已保存到本机 · " + QString::fromStdString(title) +
           "    |    单击选中 · Delete 删除 · Ctrl+Z 恢复 · 双击编辑";
}

} // namespace

void App::persist() {
    if (!storageReady || deletedPath)
        return;
    // A library that the next start-up could not read is never written. The nesting check
    // remembers the lists it measured, so records that did not change cost a look-up each.
    auto record = std::find_if(records.begin(), records.end(),
                               [&](const Record& r) { return r.id == active; });
    // An open map too deep to be stored stays out of the file, and out of its record, which
    // keeps the nodes it last had when it could be stored; the map itself stays as it is, in
    // memory. Every other record is written all the same.
    const bool holdBack = record != records.end() && nestsTooDeep(roots);
    if (record != records.end() && !holdBack) {
        if (record->roots != roots)
            record->updated = Date::now();
        record->roots = roots;
    }
    const auto now = std::chrono::steady_clock::now();
    if (lastSave.ended)
        unwrittenSince = now; // the first change the file does not hold
    AskedSave asked;
    asked.serial = lastSave.serial + 1;
    asked.title = record != records.end() ? record->title : std::string();
    asked.statusBefore = status->text();
    asked.ended = false;
    lastSave = std::move(asked);
    if (holdBack) {
        lastSave.heldBack = record->title;
        showSaveFailure(nestingError(record->title));
        lastSave.statusBefore = status->text(); // said at once, and again once written
    }

    auto deep = std::find_if(records.begin(), records.end(),
                             [](const Record& r) { return nestsTooDeep(r.roots); });
    if (deep != records.end()) {
        const Error refused = nestingError(deep->title);
        lastSave.failure = refused.displayText();
        lastSave.ended = true;
        showSaveFailure(refused);
        return;
    }
    noteUnwritten(now);

    if (!libraryWriter) {
        // Told on the writer's thread; the outcome is shown on the main thread, and never
        // after this App is gone (its posted calls go with it, and the writer goes first).
        libraryWriter = std::make_unique<LibraryWriter>([this] {
            QMetaObject::invokeMethod(
                this, [this] { showSaveOutcomes(); }, Qt::QueuedConnection);
        });
    }
    // A copy of the records costs a count per node list: the lists are shared until the
    // editor changes its own. It is taken now, whenever the writer gets it.
    if (!unsentWrite)
        unsentSince = now;
    unsentWrite = LibraryWriter::Request{lastSave.serial, libraryFile(), Library{records, active}};
    if (!writeTimer) {
        writeTimer = new QTimer(this);
        writeTimer->setSingleShot(true);
        connect(writeTimer, &QTimer::timeout, this, &App::sendWrite);
    }
    holdWriteForPaint();
}

void App::holdWriteForPaint() {
    if (!unsentWrite)
        return;
    // The wait starts again, but its end never moves past the deadline of the first save
    // the writer has not had.
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(unsentSince + writeHeldAtMost -
                                                               std::chrono::steady_clock::now());
    writeTimer->start(std::clamp(left, milliseconds(0), milliseconds(writeQuiet)));
}

void App::noteUnwritten(std::chrono::steady_clock::time_point now) {
    if (!savingNotice) {
        savingNotice = new QTimer(this);
        savingNotice->setSingleShot(true);
        connect(savingNotice, &QTimer::timeout, this, &App::showSaving);
    }
    using std::chrono::milliseconds;
    const auto waited = std::chrono::duration_cast<milliseconds>(now - unwrittenSince);
    if (waited >= savingShownAfter)
        showSaving();
    else if (!savingNotice->isActive())
        savingNotice->start(savingShownAfter - waited);
}

void App::showSaving() {
    // Only over what the status line showed when the save was asked for: a command that set
    // its own text after asking keeps it, as once its save was written.
    if (lastSave.ended || pendingSave || status->text() != lastSave.statusBefore)
        return;
    status->setText("正在保存…");
    lastSave.statusBefore = status->text();
}

void App::sendWrite() {
    if (writeTimer)
        writeTimer->stop();
    if (!unsentWrite || !libraryWriter)
        return;
    libraryWriter->write(std::move(*unsentWrite));
    unsentWrite.reset();
}

void App::showSaveOutcomes() {
    if (!libraryWriter)
        return;
    for (const LibraryWriter::Outcome& outcome : libraryWriter->takeOutcomes()) {
        if (outcome.serial != lastSave.serial)
            continue; // a newer save is on its way and will tell its own outcome
        lastSave.ended = true;
        if (savingNotice)
            savingNotice->stop();
        if (outcome.failure)
            lastSave.failure = outcome.failure->displayText();
        else
            refreshDirectory();
        // A debounced save waiting shows "正在保存…", and a command that set its own text
        // after asking for the save keeps it, as when the save had been done at once.
        if (pendingSave || status->text() != lastSave.statusBefore)
            continue;
        if (outcome.failure)
            showSaveFailure(*outcome.failure);
        else if (lastSave.heldBack)
            showSaveFailure(nestingError(*lastSave.heldBack));
        else
            status->setText(savedStatus(lastSave.title));
    }
}

void App::showSaveState() {
    if (!lastSave.ended) {
        // The outcome, when it comes, takes the line.
        status->setText("正在保存…");
        lastSave.statusBefore = status->text();
    } else if (lastSave.failure) {
        status->setText("保存失败：" + QString::fromStdString(*lastSave.failure));
    } else if (lastSave.heldBack) {
        showSaveFailure(nestingError(*lastSave.heldBack));
    } else {
        showSavedText();
    }
}

void App::showSavedText() {
    const Record* open = activeRecord();
    status->setText(savedStatus(open ? open->title : std::string()));
}

void App::showSaveFailure(const Error& error) {
    status->setText("保存失败：" + QString::fromStdString(error.displayText()));
}

void App::save() {
    if (pendingSave) {
        pendingSave->cancel();
        pendingSave.reset();
    }
    persist();
}

void App::flushSaves() {
    if (!libraryWriter)
        return;
    sendWrite();
    libraryWriter->wait();
    showSaveOutcomes();
}

void App::saveAndWait() {
    save();
    flushSaves();
}

void App::scheduleSave() {
    if (pendingSave)
        pendingSave->cancel();
    status->setText("正在保存…");
    QPointer<App> self(this);
    pendingSave = WorkItem::schedule(0.25, [self] {
        if (!self)
            return;
        // No longer waiting: from here on it is the save in progress. The typing paused a
        // quarter of a second, so its paints are done: the write need not wait for them.
        self->pendingSave.reset();
        self->persist();
        self->sendWrite();
    });
}

} // namespace pondril
