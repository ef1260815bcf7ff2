/*
 * Tests how a library is backed up to a folder and imported back. libraryAttachments lists every
 * attachment in record order and in pre-order. safeAttachment maps a stored name to a path inside
 * a folder. writeBackup builds a hidden staging folder beside the destination, flushes it and
 * renames it into place. readBackup checks every attachment before it copies any, then gives the
 * records, thoughts and attachments new ids and new file names. BackupFixture supplies a temporary
 * library attachment folder and a backups folder. The later tests use the support layer's call
 * log, full, slow and interrupting disks and forked children to check flush order, cancellation
 * and the cleanup of leftovers.
 */
#include "export/Backup.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/SystemCalls.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <unistd.h>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

// Each call draws a fresh random id, so two attachments that share a filename are still distinct
// values; the first test relies on this for a and c.
Attachment attachment(std::string name, std::string filename, bool image = false) {
    return Attachment{Uuid::random(), std::move(name), std::move(filename), image};
}

// Assigns only a non-empty list, so node("x") keeps whatever Thought's constructor leaves in
// attachments; a test that needs an explicitly empty list builds one itself.
Thought node(std::string text, std::vector<Attachment> attachments = {}) {
    Thought t(std::move(text));
    if (!attachments.empty())
        t.attachments = std::move(attachments);
    return t;
}

// Uses the error_code overload, so a folder that does not exist gives an empty list instead of
// throwing; the names are sorted so comparisons ignore directory order.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns 0 when the action does not throw, the Error's code for the "pondril" domain, and -1 for
// an Error of any other domain, such as one carrying a system error; other exception types pass
// through.
int errorCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.domain() == "pondril" ? error.code() : -1;
    }
    return 0;
}

// A library folder with stored attachment files, and a place for backups beside it.
struct BackupFixture : ::testing::Test {
    // Removed with its contents when the fixture ends, as every test's files live under it.
    test::TempDir dir;
    // Created only on demand by store, so a test can check that a failed import never made it.
    fs::path assets = dir / "Attachments";
    fs::path backups = dir / "backups";

    // Only the backups folder exists from the start; the attachment folder stays absent until
    // something is stored.
    void SetUp() override { fs::create_directories(backups); }

    // Creates the attachment folder on first use, then writes the file whole.
    void store(const std::string& filename, const std::string& bytes) {
        createFolders(assets);
        writeFileAtomically(assets / filename, bytes);
    }

    // Writes a backup folder by hand, as a damaged or foreign one would look.
    fs::path handBackup(const Library& library) {
        // The name is fixed, so each call reuses the same folder and a test that calls it
        // repeatedly must remove it between calls.
        fs::path folder = backups / "hand.pondrilbackup";
        // Creates an empty Attachments folder and copies no files into it; the caller adds exactly
        // the files a case needs.
        createFolders(folder / "Attachments");
        // The stored filenames go into library.json unchanged, which lets a case plant invalid
        // names that writeBackup would refuse.
        writeFileAtomically(folder / "library.json", encodeLibrary(library));
        return folder;
    }
};

// Builds one record with updated Date{100} and created Date{50}, the values the import test later
// expects to survive, and makes that record the active one.
Library libraryWith(Forest roots, std::string title = "记录") {
    Library library;
    library.records.emplace_back(Uuid::random(), std::move(title), std::move(roots), Date{100},
                                 Date{50});
    // The id is read back from the record, so active always names a record that exists.
    library.active = library.records[0].id;
    return library;
}

} // namespace

// Expects a, b, c, d: c sits under a folded thought and still counts, c repeats a's filename and
// is still listed, and the second record's d comes after everything in the first record.
TEST(Backup, LibraryAttachmentsInRecordOrderAndPreOrderWithDuplicates) {
    Attachment a = attachment("a", "A.png"), b = attachment("b", "B.pdf"),
               c = attachment("c", "A.png"), d = attachment("d", "D.txt");
    Thought root = node("root", {a});
    Thought folded = node("folded", {b});
    folded.children.push_back(node("hidden", {c}));
    folded.folded = true;
    root.children.push_back(folded);
    // A thought without a list contributes nothing.
    root.children.push_back(node("none"));
    Thought emptyList("empty");
    // An explicitly empty list, which node() would not set, also contributes nothing.
    emptyList.attachments = std::vector<Attachment>{};
    root.children.push_back(emptyList);

    std::vector<Record> records;
    records.emplace_back(Uuid::random(), "一", Forest{root}, Date{});
    records.emplace_back(Uuid::random(), "二", Forest{node("x", {d})}, Date{});
    EXPECT_EQ(libraryAttachments(records), (std::vector<Attachment>{a, b, c, d}));
    // No records give no attachments.
    EXPECT_TRUE(libraryAttachments({}).empty());
}

// Code 10 marks a name that is not a single plain component, and 11 a link that resolves outside
// the folder. A link that stays inside passes, and so does a name with no file yet, which is what
// an import target looks like.
TEST(Backup, SafeAttachmentRefusesPathsAndLinksLeadingOut) {
    test::TempDir dir;
    fs::path folder = dir / "files";
    fs::create_directories(folder);
    writeFileAtomically(dir / "outside.txt", "secret");
    writeFileAtomically(folder / "inside.txt", "ok");
    fs::create_symlink(dir / "outside.txt", folder / "out-link");
    fs::create_symlink(folder / "inside.txt", folder / "in-link");
    fs::create_symlink(dir.path(), folder / "up-link");
    // The folder itself reached through a link is still the same folder.
    fs::create_directory_symlink(folder, dir / "alias");

    struct Case {
        std::string name;
        fs::path folder;
        int code;
    };
    // The backslash case is refused with 10 as well, though on POSIX a backslash is an ordinary
    // character in a name.
    const std::vector<Case> cases = {
        {"", folder, 10},
        {".", folder, 10},
        {"..", folder, 10},
        {"a/b", folder, 10},
        {"../outside.txt", folder, 10},
        {"a\\b", folder, 10},
        {"out-link", folder, 11},
        {"up-link", folder, 11},
        {"inside.txt", folder, 0},
        {"in-link", folder, 0},
        {"not-yet.png", folder, 0},
        {"inside.txt", dir / "alias", 0},
    };
    for (const Case& c : cases) {
        // The equality check runs only when safeAttachment returns, so for refused names only the
        // code is compared.
        int code = errorCode(
            [&] { EXPECT_EQ(safeAttachment(c.name, c.folder), c.folder / c.name) << c.name; });
        EXPECT_EQ(code, c.code) << "name: " << c.name;
    }
    // Called directly, the messages name no attachment or record; writeBackup and readBackup add
    // those, as later cases show.
    try {
        safeAttachment("..", folder);
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), "备份中包含无效附件路径。");
    }
    try {
        safeAttachment("out-link", folder);
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), "附件路径超出备份目录。");
    }
}

// Only referenced files are copied, and a file referenced twice is copied once. Importing twice
// checks that readBackup leaves the backup unchanged and makes new files each time.
TEST_F(BackupFixture, SharedFilesAreCopiedOnceAndImportAsOneNewFile) {
    store("SHARED.png", "png bytes");
    store("doc.tar.gz", "archive");
    store("plain", "no extension");
    store("unused.txt", "not referred to");
    Thought root = node("根", {attachment("图一", "SHARED.png", true)});
    root.note = "备注";
    root.revisit = false;
    Thought copy = node("副本", {attachment("图二", "SHARED.png", true)});
    copy.folded = true;
    copy.children.push_back(node("深处", {attachment("文档", "doc.tar.gz")}));
    root.children.push_back(copy);
    root.children.push_back(node("无扩展名", {attachment("文本", "plain")}));
    Library library = libraryWith({root, Thought("第二棵")});
    // A fifth argument of std::nullopt makes a record with no created date, which must stay empty
    // after import.
    library.records.emplace_back(Uuid::random(), "无日期", Forest{}, Date{7}, std::nullopt);

    // The folder "new" does not exist yet; writeBackup creates it, and the check below shows it
    // ends up holding only the finished backup.
    fs::path destination = backups / "new" / proposedBackupName(Date::fromUnix(1714552200));
    writeBackup(library, assets, destination);

    EXPECT_EQ(entries(destination), (std::vector<std::string>{"Attachments", "library.json"}));
    EXPECT_EQ(entries(destination / "Attachments"),
              (std::vector<std::string>{"SHARED.png", "doc.tar.gz", "plain"}));
    EXPECT_EQ(readWholeFile(destination / "Attachments" / "SHARED.png"), "png bytes");
    // library.json is the library encoded as it stands, with the original stored filenames, since
    // the copies in the backup keep their names.
    EXPECT_EQ(readWholeFile(destination / "library.json"), encodeLibrary(library));
    EXPECT_EQ(entries(destination.parent_path()),
              std::vector<std::string>{destination.filename().string()});

    // Each import gives fresh file names, so the target holds 3 files after round one and 6 after
    // round two.
    for (int round = 1; round <= 2; ++round) {
        std::vector<Record> imported = readBackup(destination, dir / "library" / "Attachments");
        ASSERT_EQ(imported.size(), 2u);
        // Imported titles get the suffix "（导入）", and ids are new.
        EXPECT_EQ(imported[0].title, "记录（导入）");
        EXPECT_EQ(imported[1].title, "无日期（导入）");
        EXPECT_NE(imported[0].id, library.records[0].id);
        // Dates are carried over unchanged.
        EXPECT_EQ(imported[0].updated, Date{100});
        EXPECT_EQ(imported[0].created, Date{50});
        EXPECT_FALSE(imported[1].created.has_value());

        const Thought& r = imported[0].roots[0];
        EXPECT_NE(r.id, root.id);
        EXPECT_EQ(r.text, "根");
        EXPECT_EQ(r.note, "备注");
        EXPECT_EQ(r.revisit, false);
        EXPECT_FALSE(imported[0].roots[1].attachments.has_value());
        EXPECT_TRUE(r.children[0].folded);
        EXPECT_NE(r.children[0].children[0].id, root.children[0].children[0].id);

        // Pre-order again, so index i in the import matches index i in the original.
        std::vector<Attachment> all = libraryAttachments(imported);
        ASSERT_EQ(all.size(), 4u);
        std::vector<Attachment> old = libraryAttachments(library.records);
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_NE(all[i].id, old[i].id);
            EXPECT_EQ(all[i].name, old[i].name);
            EXPECT_EQ(all[i].image, old[i].image);
        }
        // The two references to SHARED.png get distinct attachment ids but one new stored file.
        EXPECT_NE(all[0].id, all[1].id);
        EXPECT_EQ(all[0].filename, all[1].filename);
        // A new name is a 36-character Uuid string plus the last extension: "SHARED.png" gives 36
        // + 4 = 40 characters ending ".png", and "doc.tar.gz" keeps only ".gz".
        EXPECT_EQ(all[0].filename.size(), 36u + 4u);
        EXPECT_TRUE(all[0].filename.ends_with(".png"));
        EXPECT_TRUE(Uuid::parse(all[0].filename.substr(0, 36)).has_value());
        EXPECT_TRUE(all[2].filename.ends_with(".gz"));
        // "plain" has no extension, so its new name is the Uuid and a bare dot, 37 characters.
        EXPECT_EQ(all[3].filename.size(), 37u);
        EXPECT_TRUE(all[3].filename.ends_with("."));
        fs::path target = dir / "library" / "Attachments";
        EXPECT_EQ(readWholeFile(target / all[0].filename), "png bytes");
        EXPECT_EQ(readWholeFile(target / all[2].filename), "archive");
        EXPECT_EQ(entries(target).size(), 3u * round);
    }
}

// With no attachments the backup still has an empty Attachments folder, and an import still
// succeeds after that folder is removed.
TEST_F(BackupFixture, NoAttachmentsGiveAnEmptyFolderAndImportWithoutOne) {
    Library library = libraryWith({Thought("只有文字")});
    fs::path destination = backups / "plain.pondrilbackup";
    writeBackup(library, assets, destination);
    EXPECT_TRUE(fs::is_directory(destination / "Attachments"));
    EXPECT_TRUE(entries(destination / "Attachments").empty());

    fs::remove(destination / "Attachments");
    std::vector<Record> imported = readBackup(destination, assets);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].roots[0].text, "只有文字");
}

// A folder, a plain file and a dangling link all count as an existing destination: each is refused
// with code 12 and left untouched.
TEST_F(BackupFixture, ExistingDestinationIsRefusedAndLeftAlone) {
    store("a.png", "a");
    Library library = libraryWith({node("n", {attachment("a", "a.png")})});
    fs::path folder = backups / "folder.pondrilbackup";
    fs::create_directories(folder);
    writeFileAtomically(folder / "mine.txt", "keep");
    fs::path file = backups / "file.pondrilbackup";
    writeFileAtomically(file, "keep too");
    fs::path link = backups / "dangling.pondrilbackup";
    fs::create_symlink(backups / "nowhere", link);

    for (const fs::path& destination : {folder, file, link}) {
        try {
            writeBackup(library, assets, destination);
            ADD_FAILURE() << destination;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 12);
            EXPECT_EQ(e.description(), "该位置已有同名备份，请使用新的名称。");
        }
    }
    EXPECT_EQ(entries(folder), std::vector<std::string>{"mine.txt"});
    EXPECT_EQ(readWholeFile(file), "keep too");
    // Only the three planted entries remain, so no staging folder outlives a refused backup.
    EXPECT_EQ(entries(backups),
              (std::vector<std::string>{"dangling.pondrilbackup", "file.pondrilbackup",
                                        "folder.pondrilbackup"}));
}

// present.png comes first in each library, so a copy of it may exist when the second attachment
// fails; the backups folder must still end up empty.
TEST_F(BackupFixture, FailedWriteLeavesNoStagingFolderAndNoBackup) {
    store("present.png", "p");
    // A failure names the attachment as the map shows it, and its record, never by the stored
    // file's name; a missing file carries the system's message.
    struct Case {
        const char* what;
        std::string filename;
        int code;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"missing source", "4A0C2B1E-7D3F-4E5A-9B8C-1D2E3F4A5BE5.pdf", -1,
         "未能复制“会议纪要.pdf”（记录“周会”）：No such file or directory"},
        {"parent path", "..", 10, "备份中包含无效附件路径：“会议纪要.pdf”（记录“周会”）"},
        {"slash", "sub/x.png", 10, "备份中包含无效附件路径：“会议纪要.pdf”（记录“周会”）"},
    };
    for (const Case& c : cases) {
        Library library = libraryWith(
            {node("n", {attachment("p", "present.png"), attachment("会议纪要.pdf", c.filename)})},
            "周会");
        fs::path destination = backups / "failed.pondrilbackup";
        try {
            writeBackup(library, assets, destination);
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            // The missing source is reported as an Error outside the "pondril" domain, which is
            // counted as -1 here, while invalid names carry code 10.
            EXPECT_EQ(e.domain() == "pondril" ? e.code() : -1, c.code) << c.what;
            EXPECT_EQ(e.description(), c.description) << c.what;
        }
        EXPECT_TRUE(entries(backups).empty()) << c.what;
    }
}

// Each case has one bad attachment after a good one. The target must not even be created, so
// nothing is copied until every attachment has passed its check.
TEST_F(BackupFixture, ImportChecksEverythingBeforeCopyingAnything) {
    fs::path outside = dir / "outside.txt";
    writeFileAtomically(outside, "secret");
    struct Case {
        const char* what;
        std::string filename;
        std::function<void(const fs::path& files)> prepare;
        int code;
        std::string description;
    };
    // The backup's Attachments folder moved elsewhere, and a link to it in its place: the link
    // leads out of the backup as a linked file does, whatever it holds.
    auto linkedFolder = [&](const fs::path& files) {
        fs::rename(files, dir / "elsewhere");
        writeFileAtomically(dir / "elsewhere" / "linked.png", "outside");
        fs::create_directory_symlink(dir / "elsewhere", files);
    };
    // Code 10 is an invalid name, 11 a path that leaves the backup and 13 a file that is absent. A
    // folder where a file belongs counts as absent, and the code-13 message names the attachment
    // only, without its record.
    const std::vector<Case> cases = {
        {"parent path", "..", nullptr, 10, "备份中包含无效附件路径：“丢失的图”（记录“周会”）"},
        {"slash", "x/y.png", nullptr, 10, "备份中包含无效附件路径：“丢失的图”（记录“周会”）"},
        {"link out", "link.txt",
         [&](const fs::path& files) { fs::create_symlink(outside, files / "link.txt"); }, 11,
         "附件路径超出备份目录：“丢失的图”（记录“周会”）"},
        {"folder linked out", "linked.png", linkedFolder, 11,
         "附件路径超出备份目录：“好的”（记录“周会”）"},
        {"missing", "deleted.png", nullptr, 13, "备份缺少附件：丢失的图"},
        {"folder in place of file", "folder.png",
         [](const fs::path& files) { fs::create_directory(files / "folder.png"); }, 13,
         "备份缺少附件：丢失的图"},
    };
    for (const Case& c : cases) {
        // The good attachment comes first: nothing of it may be copied either.
        Library library = libraryWith(
            {node("n", {attachment("好的", "good.png"), attachment("丢失的图", c.filename)})},
            "周会");
        fs::path backup = handBackup(library);
        // Stored after handBackup so the good attachment is present in every case.
        writeFileAtomically(backup / "Attachments" / "good.png", "good");
        if (c.prepare)
            c.prepare(backup / "Attachments");
        fs::path target = dir / "target";
        try {
            readBackup(backup, target);
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.what;
            EXPECT_EQ(e.description(), c.description) << c.what;
        }
        // The target folder is never made, not even empty.
        EXPECT_FALSE(fs::exists(target)) << c.what;
        // handBackup reuses one folder name and the linked case moves files elsewhere, so both are
        // cleared before the next case.
        fs::remove_all(backup);
        fs::remove_all(dir / "elsewhere");
    }
}

// A backup with no library.json and one with truncated JSON both fail with the reader's Error, and
// the attachment folder is never created.
TEST_F(BackupFixture, UnreadableBackupFailsWithTheReadersError) {
    fs::path backup = backups / "broken";
    fs::create_directories(backup);
    EXPECT_THROW(readBackup(backup, assets), Error);
    writeFileAtomically(backup / "library.json", "{\"records\":[");
    EXPECT_THROW(readBackup(backup, assets), Error);
    EXPECT_FALSE(fs::exists(assets));
}

// 1714552200 Unix seconds is 2024-05-01 08:30:00 UTC. Colons become dashes, and the .75 of a
// second is dropped.
TEST(Backup, ProposedNameIsTheUtcTimeWithDashes) {
    EXPECT_EQ(proposedBackupName(Date::fromUnix(1714552200)),
              "pondril-2024-05-01T08-30-00Z.pondrilbackup");
    EXPECT_EQ(proposedBackupName(Date::fromUnix(1714552200.75)),
              "pondril-2024-05-01T08-30-00Z.pondrilbackup");
    // Date{0} comes out as 2001-01-01, so Date counts its seconds from that point, while fromUnix
    // takes seconds since 1970.
    EXPECT_EQ(proposedBackupName(Date{0}), "pondril-2001-01-01T00-00-00Z.pondrilbackup");
}

namespace {

// The first entry of `calls` at or after `from` that starts with `prefix`; calls.size() if none.
std::size_t findCall(const std::vector<std::string>& calls, const std::string& prefix,
                     std::size_t from = 0) {
    // rfind with position 0 tests only whether the entry begins with prefix.
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0)
            return i;
    return calls.size();
}

std::string stagingName() {
    // The prefix and a Uuid as toString writes it; a later test shows that a lowercased Uuid is
    // not taken for a staging name.
    return ".pondril-" + Uuid::random().toString();
}

// A big attachment costs nothing to make: its blocks are holes, which a copy still reads.
void storeSparse(const fs::path& file, std::uintmax_t size) {
    // Resizing an empty file extends it with zeros without writing its blocks, so a gigabyte
    // attachment is cheap to make.
    createFolders(file.parent_path());
    writeFileAtomically(file, "");
    fs::resize_file(file, size);
}

} // namespace

// The log records each system call with the path it acts on, in order. The test checks that data
// is flushed before the staging folder is renamed, and that the parent folder is flushed after.
TEST_F(BackupFixture, AFinishedBackupIsOnDiskBeforeItsFolderTakesItsName) {
    store("a.png", "a");
    Library library = libraryWith({node("n", {attachment("a", "a.png")})});
    fs::path destination = backups / "durable.pondrilbackup";
    test::SystemCallLog log;
    writeBackup(library, assets, destination);
    const std::vector<std::string> calls = log.calls();

    // The staging folder is the one renamed into place.
    const std::size_t move = findCall(calls, "rename " + (backups / ".pondril-").string());
    ASSERT_LT(move, calls.size()) << ::testing::PrintToString(calls);
    // "rename " is 7 characters, so the staging path lies between it and " -> ".
    const std::string staging = calls[move].substr(7, calls[move].find(" -> ") - 7);
    EXPECT_EQ(calls[move], "rename " + staging + " -> " + destination.string());
    // Before the move: the file system with the copies and library.json, then the two folders.
    const std::size_t files = findCall(calls, "syncfs " + staging + "/Attachments");
    const std::size_t attachments = findCall(calls, "fsync " + staging + "/Attachments", files);
    // The search starts after the Attachments fsync, because "fsync <staging>" is also a prefix of
    // that call.
    const std::size_t folder = findCall(calls, "fsync " + staging, attachments + 1);
    EXPECT_LT(files, attachments);
    EXPECT_LT(attachments, folder);
    EXPECT_LT(folder, move) << ::testing::PrintToString(calls);
    // After it, the folder that holds the backup.
    EXPECT_LT(findCall(calls, "fsync " + backups.string(), move + 1), calls.size())
        << ::testing::PrintToString(calls);
}

// A stop requested during any of the final flushes cancels the backup with CopyCancelled before
// the rename, and nothing is left in the backups folder.
TEST_F(BackupFixture, AStopDuringTheFinalFlushCancelsTheBackupBeforeItsFolderTakesItsName) {
    store("a.png", "a");
    Library library = libraryWith({node("n", {attachment("a", "a.png")})});
    const std::string staging = (backups / ".pondril-").string();
    // Each flush call runs to its end once made; the stop raised during it is seen after it.
    struct Case {
        const char* when;
        std::function<bool(const std::string& call)> during;
        bool flushed; // the file system: a stop before it spares that flush
    };
    // A stop seen during the last copy's write-back comes before the syncfs, so no syncfs is made;
    // in every later case the syncfs has already run.
    const std::vector<Case> cases = {
        {"the write-back of the last copy, before the flush",
         [&](const std::string& call) { return call.rfind("sync_file_range " + staging, 0) == 0; },
         false},
        {"the flush of the file system",
         [&](const std::string& call) { return call.rfind("syncfs " + staging, 0) == 0; }, true},
        {"the flush of Attachments",
         [&](const std::string& call) {
             return call.rfind("fsync " + staging, 0) == 0 && call.ends_with("/Attachments");
         },
         true},
        {"the flush of the staging folder",
         [&](const std::string& call) {
             // The staging folder's own fsync: no further '/' follows the staging prefix.
             return call.rfind("fsync " + staging, 0) == 0 &&
                    call.find('/', staging.size()) == std::string::npos;
         },
         true},
    };
    for (const Case& c : cases) {
        std::atomic<bool> stopping{false};
        test::SystemCallLog log;
        {
            // The watch sees each logged call as it is made and raises the stop flag that
            // writeBackup's stop function reads.
            test::CallWatch watch([&](const std::string& call) {
                if (c.during(call))
                    stopping = true;
            });
            EXPECT_THROW(writeBackup(library, assets, backups / "b.pondrilbackup",
                                     [&] { return stopping.load(); }),
                         CopyCancelled)
                << c.when;
        }
        EXPECT_TRUE(stopping) << c.when;
        EXPECT_TRUE(entries(backups).empty()) << c.when;
        const std::vector<std::string> calls = log.calls();
        EXPECT_EQ(findCall(calls, "rename "), calls.size()) << c.when;
        // Whether any syncfs was logged must match the case's flushed value.
        EXPECT_EQ(findCall(calls, "syncfs ") < calls.size(), c.flushed) << c.when;
    }
}

TEST_F(BackupFixture, AFullDiskFailsWithTheSystemsMessageAndLeavesNoPartialFile) {
    // A 3 MiB attachment against a disk limited to 1 MiB, so the copy runs out of space partway.
    store("big.bin", std::string(3 << 20, 'b'));
    Library library = libraryWith({node("n", {attachment("大文件", "big.bin")})});
    {
        test::FullDisk full(backups, 1 << 20);
        try {
            writeBackup(library, assets, backups / "full.pondrilbackup");
            ADD_FAILURE() << "the backup went through";
        } catch (const Error& e) {
            // The message names the attachment and its record and carries the system's own text.
            EXPECT_EQ(e.displayText(), "未能复制“大文件”（记录“记录”）：No space left on device");
        }
        // The staging folder with its partial copy is gone as well.
        EXPECT_TRUE(entries(backups).empty());
    }

    fs::path backup = backups / "ok.pondrilbackup";
    writeBackup(library, assets, backup);
    fs::path target = dir / "target";
    // The same limit is put on the import target, where the partial copy must also vanish.
    test::FullDisk full(target, 1 << 20);
    try {
        readBackup(backup, target);
        ADD_FAILURE() << "the import went through";
    } catch (const Error& e) {
        EXPECT_EQ(e.displayText(), "未能复制“大文件”（记录“记录”）：No space left on device");
    }
    EXPECT_TRUE(entries(target).empty());
}

TEST_F(BackupFixture, AStoppedBackupOrImportLeavesNothingOfTheFileItWasCopying) {
    store("small.png", "s");
    // A 16 MiB sparse file, large enough to be copied in several pieces.
    storeSparse(assets / "big.bin", 16 << 20);
    Library library =
        libraryWith({node("n", {attachment("小", "small.png"), attachment("大", "big.bin")})});
    fs::path backup = backups / "whole.pondrilbackup";
    writeBackup(library, assets, backup);

    int asked = 0;
    // Returns true only on its eighth call; asked is reset before the import, so both runs stop at
    // the same count.
    auto stopInTheBigFile = [&] {
        return ++asked == 8;
    };
    EXPECT_THROW(writeBackup(library, assets, backups / "stopped", stopInTheBigFile),
                 CopyCancelled);
    // Neither the stopped backup nor its staging folder remains; only the earlier finished backup
    // does.
    EXPECT_EQ(entries(backups), std::vector<std::string>{"whole.pondrilbackup"});

    asked = 0;
    fs::path target = dir / "target";
    EXPECT_THROW(readBackup(backup, target, stopInTheBigFile), CopyCancelled);
    // The small file was copied whole before; of the big one nothing is there.
    ASSERT_EQ(entries(target).size(), 1u);
    // The one file left is the small attachment's copy, under its new name.
    EXPECT_EQ(readWholeFile(target / entries(target)[0]), "s");
}

// writeBackup removes unlocked staging folders it finds beside its destination. Locked ones,
// entries whose names only resemble a staging name, and files or links that bear one all stay.
TEST_F(BackupFixture, StaleStagingFoldersGoButNotOnesInUseOrOfOtherNames) {
    Library library = libraryWith({Thought("n")});
    const std::string stale = stagingName(), running = stagingName();
    createFolders(backups / stale / "Attachments");
    writeFileAtomically(backups / stale / "Attachments" / "half.bin", "half");
    // A running backup's folder, locked as it is while written.
    createFolders(backups / running);
    // An exclusive flock on an open descriptor of the folder, held until the descriptor is closed
    // below.
    int lock = ::open((backups / running).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Names only like a staging folder's, and a link to a folder elsewhere, stay.
    std::string lower = stagingName();
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // A lowercased Uuid, a non-Uuid, a trailing character and a missing dot: none of these match
    // the staging form.
    const std::vector<std::string> others = {
        lower, ".pondril-not-a-uuid", ".pondril-" + Uuid::random().toString() + "x", "pondril-x"};
    for (const std::string& name : others)
        createFolders(backups / name);
    const std::string plainFile = stagingName(), link = stagingName();
    writeFileAtomically(backups / plainFile, "mine");
    createFolders(dir / "elsewhere");
    writeFileAtomically(dir / "elsewhere" / "keep", "k");
    // A link with a staging name is kept, and the folder it points to is not emptied through it.
    fs::create_directory_symlink(dir / "elsewhere", backups / link);

    writeBackup(library, assets, backups / "new.pondrilbackup");
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {running, plainFile, link, "new.pondrilbackup"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(backups), expected);
    EXPECT_EQ(readWholeFile(dir / "elsewhere" / "keep"), "k");

    // Once its backup has ended, the next backup removes it too.
    ::close(lock);
    writeBackup(library, assets, backups / "next.pondrilbackup");
    EXPECT_FALSE(fs::exists(backups / running));
}

namespace {

// Runs `work` in a child process on a disk that takes 20 ms a MiB, until `left` lists the one
// entry it is making; then runs `beside` while the child lives and kills the child. Checks that
// the entry stays through both; the caller checks what the next run does with it.
void killMidway(const fs::path& slowFolder, const std::function<void()>& work,
                const std::function<std::vector<std::string>()>& left,
                const std::function<void()>& beside) {
    // The child runs the work and leaves with _exit whether or not it throws, so it skips the test
    // framework's destructors and exit handlers.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A 1 GiB copy then takes twenty seconds, far longer than it is let run.
        test::SlowDisk slow(slowFolder, std::chrono::milliseconds(20));
        try {
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    // Waits at most 500 × 10 ms = 5 s for the child's entry to appear.
    for (int i = 0; i < 500 && left().empty(); ++i)
        ::usleep(10000);
    const std::vector<std::string> running = left();
    EXPECT_EQ(running.size(), 1u);

    // A run beside a running one leaves its entry alone.
    beside();
    EXPECT_EQ(left(), running);

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have died of the signal, not finished its work.
    ASSERT_TRUE(WIFSIGNALED(status));
    // Nothing removes the entry after the child's death; that is left to the next run, which the
    // caller checks.
    EXPECT_EQ(left(), running);
}

} // namespace

// A backup killed mid-copy leaves its staging folder. A backup run beside it while it lives leaves
// that folder alone, and the next backup after its death removes it. The killed backup's name
// never appears.
TEST_F(BackupFixture, ABackupKilledMidwayIsCleanedUpByTheNextOneOnceItIsDead) {
    storeSparse(assets / "big.bin", std::uintmax_t(1) << 30);
    Library library = libraryWith({node("n", {attachment("大", "big.bin")})});
    auto stagingFolders = [&] {
        std::vector<std::string> out;
        for (const std::string& name : entries(backups))
            if (name.rfind(".pondril-", 0) == 0)
                out.push_back(name);
        return out;
    };

    killMidway(
        backups, [&] { writeBackup(library, assets, backups / "killed.pondrilbackup"); },
        stagingFolders,
        [&] {
            writeBackup(libraryWith({Thought("其他")}), assets, backups / "beside.pondrilbackup");
        });
    // An ASSERT inside killMidway only returns from the helper, so the test stops here if one
    // failed.
    ASSERT_FALSE(HasFatalFailure());

    writeBackup(libraryWith({Thought("第二次")}), assets, backups / "second.pondrilbackup");
    EXPECT_EQ(entries(backups),
              (std::vector<std::string>{"beside.pondrilbackup", "second.pondrilbackup"}));
    EXPECT_EQ(entries(backups / "second.pondrilbackup"),
              (std::vector<std::string>{"Attachments", "library.json"}));
}

// Each listed call is interrupted by a signal while the backup and the import run, and both must
// still finish with whole copies. The count check shows the call was really made.
TEST_F(BackupFixture, ABackupAndAnImportGoOnThroughCallsASignalInterrupts) {
    // 65 MiB: enough for the copy's write-back in pieces and for a flush of the disk's cache.
    storeSparse(assets / "big.bin", 65 << 20);
    store("small.png", "s");
    Library library =
        libraryWith({node("n", {attachment("大", "big.bin"), attachment("小", "small.png")})});
    const std::vector<std::string> calls = {"sync_file_range", "fdatasync",      "fsync",
                                            "syncfs",          "renameat2",      "rename",
                                            "write",           "copy_file_range"};
    for (const std::string& call : calls) {
        fs::path backup = backups / (call + ".pondrilbackup");
        fs::path target = dir / ("library-" + call);
        // Interruptions apply only to calls on paths under the temporary folder, and only to the
        // one named call in each round.
        test::Interruptions interruptions(dir.path(), {call});
        try {
            writeBackup(library, assets, backup);
            std::vector<Record> imported = readBackup(backup, target);
            // And the library that names the copies, as the import command writes it.
            writeFileAtomically(target / "library.json", encodeLibrary(imported, library.active));
            // In pre-order: the big file's copy first, then the small one.
            const std::vector<Attachment> copied = libraryAttachments(imported);
            ASSERT_EQ(copied.size(), 2u) << call;
            // 65 << 20 = 68157440 bytes, the full size of the sparse source.
            EXPECT_EQ(fs::file_size(target / copied[0].filename), 65u << 20) << call;
            EXPECT_EQ(readWholeFile(target / copied[1].filename), "s") << call;
            EXPECT_EQ(readWholeFile(backup / "library.json"), encodeLibrary(library)) << call;
        } catch (const Error& e) {
            ADD_FAILURE() << call << ": " << e.displayText();
        }
        EXPECT_GT(interruptions.count(), 0) << call << " was never made";
        fs::remove_all(backup);
        fs::remove_all(target);
    }
}

namespace {

// The hidden partial copies in `folder`: every entry whose name starts with ".".
std::vector<std::string> hiddenEntries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const std::string& name : entries(folder))
        if (name.front() == '.')
            out.push_back(name);
    return out;
}

} // namespace

// On a disk where a file cannot be created without a name, an import writes its partial copies as
// hidden named files. After a kill, an import beside the live one leaves such a copy and the next
// one afterwards removes it. Near-miss names, a stored file and a folder of the matching form all
// stay.
TEST_F(BackupFixture, AnImportKilledMidwayOnADiskWithoutUnnamedFilesIsCleanedUpByTheNextOne) {
    fs::path backup = handBackup(libraryWith({node("n", {attachment("大", "big.bin")})}));
    storeSparse(backup / "Attachments" / "big.bin", std::uintmax_t(1) << 30);
    fs::path target = dir / "library";
    createFolders(target);
    // Names like a partial copy's that the program never makes, and a stored file: all stay.
    std::string lower = Uuid::random().toString();
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    const std::string stored = Uuid::random().toString() + ".pdf";
    // These differ from a partial copy's form by a non-Uuid name, a lowercased Uuid, a
    // five-character tail, or no tail after the stored name.
    const std::vector<std::string> others = {
        stored, ".mine.txt.Ab12Cd", "." + lower + ".png.Ab12Cd",
        "." + Uuid::random().toString() + ".png.Ab12C", "." + stored};
    for (const std::string& name : others)
        writeFileAtomically(target / name, "keep");
    // This name has the partial-copy form, but it is a folder, which the cleanup keeps.
    const std::string folderNamed = "." + Uuid::random().toString() + ".png.Ab12Cd";
    createFolders(target / folderNamed);
    // A backup with nothing to copy, imported beside the killed one and after it.
    createFolders(backups / "other");
    // A backup with no records, so an import of it copies nothing and only triggers the cleanup.
    writeFileAtomically(backups / "other" / "library.json", encodeLibrary(Library{}));

    // The hidden entries that the killed import made, with every planted one excluded.
    auto partial = [&] {
        std::vector<std::string> out;
        for (const std::string& name : hiddenEntries(target))
            if (std::find(others.begin(), others.end(), name) == others.end() &&
                name != folderNamed)
                out.push_back(name);
        return out;
    };
    killMidway(
        target,
        [&] {
            // Active only inside the child, for the import it runs.
            test::NoUnnamedFiles exfat(target);
            readBackup(backup, target);
        },
        partial, [&] { readBackup(backups / "other", target); });
    ASSERT_FALSE(HasFatalFailure());

    // With the child dead, this import removes its partial copy and keeps every planted entry.
    readBackup(backups / "other", target);
    EXPECT_TRUE(partial().empty());
    std::vector<std::string> expected = others;
    expected.push_back(folderNamed);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(target), expected);
}
