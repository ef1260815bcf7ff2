/*
 * Drives App's backup and import commands through scripted save and open panels, then checks the
 * status line, the alerts, the files written and the stored library. A backup runs in the
 * background, so tests wait with qWaitFor for the status line or for an alert; an import has its
 * outcome ready when importLibrary returns. Helpers build libraries and backups with attachments,
 * count folder entries and find the before-import safety copies in storage. SlowDisk, FullDisk and
 * CallWatch make copies slow, run out of space or stop at a flush, to cover ending the program
 * during a backup and disks that fail.
 */
#include "MapFixture.hpp"

#include "export/Backup.hpp"
#include "model/FileIO.hpp"
#include "support/SystemCalls.hpp"

#include <QLabel>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

using namespace pondril;
using pondril::test::MapFixture;
namespace fs = std::filesystem;

namespace {

// The status line while a backup runs and once it has finished; tests compare x.status() with
// these.
const std::string backupDone = "完整备份已保存，包含备注与附件";
const std::string backupRunning = "正在生成完整备份…";

// A library of one record "图" whose root "A" carries an attachment stored as "pic.png".
App& openWithAttachment(MapFixture& x) {
    Thought root = x.node("A", {x.node("B")});
    // The stored file pic.png is written into storage's Attachments folder before the library is
    // opened, so the attachment names a file that exists.
    root.attachments = std::vector<Attachment>{{Uuid::random(), "照片", "pic.png", true}};
    fs::path assets = x.h.storage() / "Attachments";
    createFolders(assets);
    writeFileAtomically(assets / "pic.png", "picture bytes");
    return x.open({root});
}

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

std::vector<fs::path> safetyFiles(const fs::path& storage) {
    std::vector<fs::path> out;
    // rfind with position 0 matches only at the start of the name, so this keeps names that begin
    // with the prefix, such as before-import-<uuid>.json.
    for (const auto& entry : fs::directory_iterator(storage))
        if (entry.path().filename().string().rfind("before-import-", 0) == 0)
            out.push_back(entry.path());
    return out;
}

std::size_t fileCount(const fs::path& folder) {
    std::size_t n = 0;
    // Counts files and folders alike, one level deep.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

std::vector<std::string> titles(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const Record& r : records)
        out.push_back(r.title);
    return out;
}

// A backup of `count` records "r0", "r1", … each with one root node, written beside HOME.
fs::path backupOf(MapFixture& x, int count, const std::string& name) {
    Library library;
    // With count 3 this gives records r0, r1 and r2, with roots n0, n1 and n2, all dated Date{1}
    // and without attachments.
    for (int i = 0; i < count; ++i)
        library.records.emplace_back(Uuid::random(), "r" + std::to_string(i),
                                     Forest{Thought("n" + std::to_string(i))}, Date{1});
    fs::path folder = x.h.home / name;
    writeBackup(library, x.h.home / "none", folder);
    return folder;
}

} // namespace

TEST(BackupCommand, WritesTheSavedLibraryInTheBackground) {
    MapFixture x;
    App& app = openWithAttachment(x);
    // Edited in place and not saved, so the backup holds A2 only if backupLibrary saves before it
    // copies.
    app.roots[0].text = "A2"; // an unsaved edit: the command saves first
    fs::path destination = x.h.home / "mine.pondrilbackup";
    // The scripted answer for the save panel; with no answer queued, as in the next test, the
    // panel counts as cancelled.
    x.h.services.saveAnswers = {text(destination)};

    app.backupLibrary();
    ASSERT_EQ(x.h.services.savePanels.size(), 1u);
    const SavePanelRequest& panel = x.h.services.savePanels[0];
    EXPECT_EQ(panel.title.toStdString(), "完整备份全部记录");
    EXPECT_EQ(panel.message.toStdString(),
              "备份包含思维图、备注、图片和文档附件。生成的备份文件夹请整体保存。");
    EXPECT_TRUE(panel.nameFilters.isEmpty());
    EXPECT_EQ(panel.defaultSuffix, "pondrilbackup");
    // The proposed name is a timestamp ending in Z, with hyphens where a time would have colons.
    EXPECT_TRUE(
        std::regex_match(panel.proposedName.toStdString(),
                         std::regex(R"(pondril-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ\.pondrilbackup)")))
        << panel.proposedName.toStdString();
    // The command returns while the copy still runs, so the status line says a backup is in
    // progress.
    EXPECT_EQ(x.status(), backupRunning);

    // qWaitFor runs the event loop until the finished text appears, and fails after its timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.status() == backupDone; }));
    EXPECT_TRUE(x.h.services.alerts.empty());
    Library written = decodeLibrary(readWholeFile(destination / "library.json"));
    ASSERT_EQ(written.records.size(), 1u);
    EXPECT_EQ(MapFixture::shape(written.records[0].roots), "A2(B)");
    EXPECT_EQ(written.active, app.active);
    EXPECT_EQ(readWholeFile(destination / "Attachments" / "pic.png"), "picture bytes");
}

TEST(BackupCommand, FailuresAlertAndTheStatusLineNoLongerSaysABackupIsRunning) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    fs::path taken = x.h.home / "taken.pondrilbackup";
    createFolders(taken);
    writeFileAtomically(taken / "keep", "kept");

    // Cancelled: no job starts.
    app.backupLibrary();
    EXPECT_EQ(x.h.services.savePanels.size(), 1u);
    EXPECT_NE(x.status(), backupRunning);

    x.h.services.saveAnswers = {text(taken)};
    app.backupLibrary();
    // The failure comes back from the background job, so the test waits for the alert to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.h.services.alerts.empty(); }));
    EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "备份或导入未完成");
    EXPECT_EQ(x.h.services.alerts[0].informativeText.toStdString(),
              "该位置已有同名备份，请使用新的名称。");
    // After the failure, the status line shows the saved-state text again instead of the running
    // text.
    EXPECT_EQ(x.status(),
              "已保存到本机 · 图    |    单击选中 · Delete 删除 · Ctrl+Z 恢复 · 双击编辑");
    // The existing folder is untouched: it still holds only its keep file.
    EXPECT_EQ(fileCount(taken), 1u);
    // No staging entry with the .pondril- prefix is left beside the destination.
    for (const auto& entry : fs::directory_iterator(x.h.home.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".pondril-", 0), 0u) << entry.path();
}

TEST(BackupCommand, AFinishingJobLeavesAClosedAppAlone) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    fs::path destination = x.h.home / "late.pondrilbackup";
    x.h.services.saveAnswers = {text(destination)};
    app.backupLibrary();
    // The App is destroyed while its backup job may still be running.
    x.h.app.reset();
    // The job has posted its result once the pool is idle; delivering it must find no App.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    // The job still writes the whole backup; only delivering its result finds no App.
    EXPECT_TRUE(fs::exists(destination / "library.json"));
    EXPECT_TRUE(x.h.services.alerts.empty());
}

TEST(BackupCommand, TheEndOfTheProgramStopsARunningBackupAndRemovesItsStagingFolder) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    // 64 MiB to a disk that takes 20 ms a MiB: over a second to copy.
    app.roots[0].attachments = std::vector<Attachment>{{Uuid::random(), "大", "big.bin", false}};
    fs::path assets = x.h.storage() / "Attachments";
    createFolders(assets);
    writeFileAtomically(assets / "big.bin", "");
    // 64 << 20 is 67,108,864 bytes (64 MiB); at 20 ms a MiB that is about 1.3 s of copying.
    fs::resize_file(assets / "big.bin", 64 << 20);
    fs::path folder = x.h.home / "slow";
    createFolders(folder);
    test::SlowDisk slow(folder, std::chrono::milliseconds(20));
    x.h.services.saveAnswers = {text(folder / "b.pondrilbackup")};

    app.backupLibrary();
    // Waits until the copy has put something in the slow folder, so that termination comes during
    // the copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileCount(folder) > 0; }));
    app.roots[0].text = "A2";
    app.applicationWillTerminate();

    // When the handler returns, the copy is over and nothing of it is left.
    EXPECT_EQ(fileCount(folder), 0u);
    EXPECT_EQ(MapFixture::shape(decodeLibrary(x.h.readLibraryFile()).records[0].roots), "A2");
    // Delivers any result the stopped job posted; no alert may come of it.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(x.h.services.alerts.empty());
}

TEST(BackupCommand, TheEndOfTheProgramDuringTheFinalFlushCancelsTheBackup) {
    MapFixture x;
    App& app = openWithAttachment(x);
    fs::path destination = x.h.home / "b.pondrilbackup";
    x.h.services.saveAnswers = {text(destination)};
    // The flush of the file system is held until the program is ending.
    const std::function<bool()> ending = app.copiesStop();
    std::atomic<bool> flushing{false};
    // Only a syncfs of a staging folder in HOME blocks. It has to run off the test's thread,
    // because that thread goes on to call applicationWillTerminate.
    test::CallWatch watch([&](const std::string& call) {
        if (call.rfind("syncfs " + (x.h.home / ".pondril-").string(), 0) != 0)
            return;
        flushing = true;
        // Polls every millisecond, so the flush resumes only once termination has begun.
        while (!ending())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });

    app.backupLibrary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushing.load(); }));
    app.applicationWillTerminate();

    // When the handler returns, the backup is cancelled: no backup, no staging folder, and
    // neither the saved status nor an alert.
    EXPECT_FALSE(fs::exists(destination));
    for (const auto& entry : fs::directory_iterator(x.h.home.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".pondril-", 0), 0u) << entry.path();
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(x.status(), backupDone);
    EXPECT_TRUE(x.h.services.alerts.empty());
}

TEST(BackupCommand, AFullDiskFailsTheBackupAndTheImportWithTheSystemsMessage) {
    MapFixture x;
    Thought root = x.node("A");
    root.attachments = std::vector<Attachment>{{Uuid::random(), "照片", "pic.png", true}};
    fs::path assets = x.h.storage() / "Attachments";
    createFolders(assets);
    // 3 << 20 is a 3 MiB picture, larger than the 1 MiB limit set further down.
    writeFileAtomically(assets / "pic.png", std::string(3 << 20, 'p'));
    App& app = x.open({root});
    fs::path ok = x.h.home / "ok.pondrilbackup";
    x.h.services.saveAnswers = {text(ok)};
    app.backupLibrary();
    // This backup, made before any limit, is the one imported later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.status() == backupDone; }));

    fs::path full = x.h.home / "full";
    createFolders(full);
    {
        test::FullDisk disk(full, 1 << 20);
        x.h.services.saveAnswers = {text(full / "b.pondrilbackup")};
        app.backupLibrary();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !x.h.services.alerts.empty(); }));
    }
    EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "备份或导入未完成");
    EXPECT_EQ(x.h.services.alerts[0].informativeText.toStdString(),
              "未能复制“照片”（记录“图”）：No space left on device");
    // The failed backup leaves nothing in the limited folder.
    EXPECT_EQ(fileCount(full), 0u);

    x.h.services.alerts.clear();
    const std::string library = x.h.readLibraryFile();
    // Now the library's own Attachments folder is capped at 1 MiB, so the import's 3 MiB copy of
    // the picture fails.
    test::FullDisk disk(assets, 1 << 20);
    x.h.services.openAnswers = {{text(ok)}};
    app.importLibrary();
    ASSERT_EQ(x.h.services.alerts.size(), 1u);
    EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "备份或导入未完成");
    EXPECT_EQ(x.h.services.alerts[0].informativeText.toStdString(),
              "未能复制“照片”（记录“图”）：No space left on device");
    // The failed import leaves the stored library byte for byte as it was.
    EXPECT_EQ(x.h.readLibraryFile(), library);
    EXPECT_EQ(fileCount(assets), 1u); // pic.png alone
}

TEST(BackupCommand, AFailureNamesTheAttachmentAsTheMapShowsItAndItsRecord) {
    // One stored file name for every case. Messages name the attachment by its display name, never
    // by this.
    const std::string stored = "4A0C2B1E-7D3F-4E5A-9B8C-1D2E3F4A5BE5.pdf";
    struct Case {
        const char* what;
        std::string filename;
        // Breaks the library's stored files or the backup made of them.
        std::function<void(const fs::path& assets, const fs::path& backup)> damage;
        bool importing; // the failure shows when the backup is imported, not when it is made
        std::string informative;
        std::size_t storedFiles; // in the library's attachments folder afterwards
    };
    const std::vector<Case> cases = {
        {"stored file lost", stored,
         [&](const fs::path& assets, const fs::path&) { fs::remove(assets / stored); }, false,
         "未能复制“会议纪要.pdf”（记录“图”）：No such file or directory", 0},
        {"invalid path", "..", nullptr, false, "备份中包含无效附件路径：“会议纪要.pdf”（记录“图”）",
         1},
        {"backup's file linked out", stored,
         [&](const fs::path& assets, const fs::path& backup) {
             fs::remove(backup / "Attachments" / stored);
             fs::create_symlink(assets / stored, backup / "Attachments" / stored);
         },
         true, "附件路径超出备份目录：“会议纪要.pdf”（记录“图”）", 1},
        {"backup's folder linked out", stored,
         [&](const fs::path& assets, const fs::path& backup) {
             fs::remove_all(backup / "Attachments");
             fs::create_directory_symlink(assets, backup / "Attachments");
         },
         true, "附件路径超出备份目录：“会议纪要.pdf”（记录“图”）", 1},
    };
    for (const Case& c : cases) {
        MapFixture x;
        Thought root = x.node("A");
        root.attachments =
            std::vector<Attachment>{{Uuid::random(), "会议纪要.pdf", c.filename, false}};
        fs::path assets = x.h.storage() / "Attachments";
        createFolders(assets);
        writeFileAtomically(assets / stored, "minutes");
        App& app = x.open({root});
        fs::path backup = x.h.home / "b.pondrilbackup";
        // Import cases first make a good backup through the command, then damage it.
        if (c.importing) {
            x.h.services.saveAnswers = {text(backup)};
            app.backupLibrary();
            ASSERT_TRUE(QTest::qWaitFor([&] { return x.status() == backupDone; })) << c.what;
        }
        if (c.damage)
            c.damage(assets, backup);
        if (c.importing) {
            x.h.services.openAnswers = {{text(backup)}};
            app.importLibrary();
        } else {
            x.h.services.saveAnswers = {text(backup)};
            app.backupLibrary();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !x.h.services.alerts.empty(); })) << c.what;
        EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "备份或导入未完成") << c.what;
        EXPECT_EQ(x.h.services.alerts[0].informativeText.toStdString(), c.informative) << c.what;
        // Nothing of the failed backup, and no copy from the refused one.
        EXPECT_EQ(fs::exists(backup), c.importing) << c.what;
        // The lost-file case leaves 0 because its damage removed the only stored file; the others
        // keep that file.
        EXPECT_EQ(fileCount(assets), c.storedFiles) << c.what;
        EXPECT_EQ(app.records.size(), 1u) << c.what;
    }
}

TEST(ImportCommand, AddsCopiesInFrontAndKeepsTheOpenMap) {
    MapFixture x;
    App& app = openWithAttachment(x);
    // A backup of this very library, made through the command.
    fs::path own = x.h.home / "own.pondrilbackup";
    x.h.services.saveAnswers = {text(own)};
    app.backupLibrary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.status() == backupDone; }));

    app.selected = x.id["B"];
    // addChild adds an undo step; the text change below is made directly and adds none.
    app.addChild();           // an undoable edit
    app.roots[0].text = "A3"; // and one not yet saved
    const Forest openMap = app.roots;
    const std::size_t undo = app.history.size();
    const Uuid active = app.active;
    x.h.services.openAnswers = {{text(own)}};

    // A slow disk: the save made after the panel still lands before the merged library.
    x.h.holdSaves(150);
    app.importLibrary();
    ASSERT_EQ(x.h.services.openPanels.size(), 1u);
    const OpenPanelRequest& panel = x.h.services.openPanels[0];
    EXPECT_EQ(panel.title.toStdString(), "选择 .pondrilbackup 备份文件夹");
    EXPECT_EQ(panel.message.toStdString(), "导入会添加独立副本，保留现有记录。");
    EXPECT_TRUE(panel.directories);
    EXPECT_FALSE(panel.multiple);

    EXPECT_TRUE(x.h.services.alerts.empty());
    // The import is done when importLibrary returns: the status line and the records are checked
    // without waiting.
    EXPECT_EQ(x.status(), "已导入 1 份记录，原有内容保留");
    // The copy goes in front with the suffix added to its title; the original record stays second.
    EXPECT_EQ(titles(app.records), (std::vector<std::string>{"图（导入）", "图"}));
    // The copy gets a new id, and the active record is still the open one.
    EXPECT_NE(app.records[0].id, active);
    EXPECT_EQ(app.active, active);
    EXPECT_EQ(app.roots, openMap);
    // The import adds no undo step.
    EXPECT_EQ(app.history.size(), undo);
    // The stored library holds the same, the open map's unsaved edit included.
    Library stored = decodeLibrary(x.h.readLibraryFile());
    EXPECT_EQ(titles(stored.records), titles(app.records));
    EXPECT_EQ(stored.records[1].roots, openMap);
    EXPECT_EQ(stored.active, active);
    // The copy's attachment names a fresh copy of the file.
    const Attachment& copied = stored.records[0].roots[0].attachments->at(0);
    // The copy's attachment gets its own stored file, so the two records never share one.
    EXPECT_NE(copied.filename, "pic.png");
    EXPECT_EQ(readWholeFile(x.h.storage() / "Attachments" / copied.filename), "picture bytes");

    // The safety copy holds the library as it was before the import.
    std::vector<fs::path> safety = safetyFiles(x.h.storage());
    ASSERT_EQ(safety.size(), 1u);
    std::string name = safety[0].filename().string();
    // before-import- followed by an uppercase UUID and .json.
    EXPECT_TRUE(std::regex_match(
        name,
        std::regex(
            R"(before-import-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.json)")))
        << name;
    Library before = decodeLibrary(readWholeFile(safety[0]));
    EXPECT_EQ(titles(before.records), std::vector<std::string>{"图"});
    EXPECT_EQ(before.records[0].roots, openMap);

    // Undo still acts on the open map.
    app.undoAction();
    // Undo brings back the map from before addChild. Its root still reads A, so the unsaved text
    // A3 is gone too, giving A(B).
    EXPECT_EQ(x.shape(), "A(B)");
}

TEST(ImportCommand, ReportsTheNumberOfRecordsAdded) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    struct Case {
        int count;
        std::vector<std::string> front;
    };
    const std::vector<Case> cases = {{3, {"r0（导入）", "r1（导入）", "r2（导入）"}}, {0, {}}};
    // Tracks the record count across cases: 1, then 4 after three imports, then still 4.
    std::size_t before = 1;
    for (const Case& c : cases) {
        fs::path backup = backupOf(x, c.count, "b" + std::to_string(c.count));
        x.h.services.openAnswers = {{text(backup)}};
        app.importLibrary();
        EXPECT_EQ(x.status(), "已导入 " + std::to_string(c.count) + " 份记录，原有内容保留");
        ASSERT_EQ(app.records.size(), before + c.count);
        std::vector<std::string> all = titles(app.records);
        // The first count titles are the imported records, in backup order.
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + c.count), c.front);
        EXPECT_EQ(titles(decodeLibrary(x.h.readLibraryFile()).records), all);
        before = app.records.size();
    }
    EXPECT_EQ(safetyFiles(x.h.storage()).size(), 2u);
}

TEST(ImportCommand, TheStartRemovesPartialCopiesThatKilledCopiesLeft) {
    MapFixture x;
    fs::path assets = x.h.storage() / "Attachments";
    createFolders(assets);
    // A copy killed on a disk without unnamed files leaves its hidden partial file; the user's
    // own files, and a stored file, stay whatever their names.
    const std::string stored = Uuid::random().toString() + ".pdf";
    // Only this name is expected to go. The kept names each differ from it in one way: no leading
    // dot, no UUID after the dot, or nothing after the extension.
    const std::string partial = "." + Uuid::random().toString() + ".png.x3Kq9Z";
    const std::vector<std::string> kept = {stored, ".mine.txt.x3Kq9Z", "." + stored};
    for (const std::string& name : kept)
        writeFileAtomically(assets / name, "keep");
    writeFileAtomically(assets / partial, "half a picture");

    // The cleanup happens when the App opens, before any import command runs.
    x.open({x.node("A")});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(assets))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST(ImportCommand, FailuresAlertAndChangeNoRecord) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    createFolders(x.h.storage() / "Attachments");

    // A backup whose attachment file is missing.
    fs::path missing = x.h.home / "missing.pondrilbackup";
    {
        Thought root("with file");
        root.attachments = std::vector<Attachment>{{Uuid::random(), "合同.pdf", "a.pdf", false},
                                                   {Uuid::random(), "清单.txt", "b.txt", false}};
        Library library;
        library.records.emplace_back(Uuid::random(), "r", Forest{root}, Date{1});
        createFolders(x.h.home / "files");
        writeFileAtomically(x.h.home / "files" / "a.pdf", "a");
        writeFileAtomically(x.h.home / "files" / "b.txt", "b");
        writeBackup(library, x.h.home / "files", missing);
        // Removes b.txt from the finished backup, so the import fails on that attachment and names
        // it by its display name.
        fs::remove(missing / "Attachments" / "b.txt");
    }
    fs::path undecodable = x.h.home / "broken";
    createFolders(undecodable);
    writeFileAtomically(undecodable / "library.json", "{not json");

    struct Case {
        const char* what;
        fs::path folder;
        std::string informative; // empty: any text of the decoder's own
    };
    const std::vector<Case> cases = {
        {"missing attachment", missing, "备份缺少附件：清单.txt"},
        {"no library file", x.h.home / "empty", ""},
        {"undecodable library", undecodable, ""},
    };
    // A folder without a library file, made only after the case list is built.
    createFolders(x.h.home / "empty");
    const std::string library = x.h.readLibraryFile();
    std::size_t safety = 0;
    for (const Case& c : cases) {
        x.h.services.alerts.clear();
        x.h.services.openAnswers = {{text(c.folder)}};
        app.importLibrary();
        ASSERT_EQ(x.h.services.alerts.size(), 1u) << c.what;
        EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "备份或导入未完成");
        if (!c.informative.empty())
            EXPECT_EQ(x.h.services.alerts[0].informativeText.toStdString(), c.informative);
        else
            EXPECT_FALSE(x.h.services.alerts[0].informativeText.isEmpty()) << c.what;
        EXPECT_EQ(titles(app.records), std::vector<std::string>{"图"}) << c.what;
        // Each failure leaves the stored library byte for byte as it was.
        EXPECT_EQ(x.h.readLibraryFile(), library) << c.what;
        // The Attachments folder is empty after each failure, so no file of the failed import
        // remains, a.pdf included.
        EXPECT_EQ(fileCount(x.h.storage() / "Attachments"), 0u) << c.what;
        // Each import attempt writes a safety copy, even one that fails, so the count grows by one
        // per case.
        EXPECT_EQ(safetyFiles(x.h.storage()).size(), ++safety) << c.what;
    }

    // Cancelled: no safety copy, no alert.
    x.h.services.alerts.clear();
    // No open answer is queued, so the panel counts as cancelled.
    app.importLibrary();
    EXPECT_TRUE(x.h.services.alerts.empty());
    EXPECT_EQ(safetyFiles(x.h.storage()).size(), safety);
}
