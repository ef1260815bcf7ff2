#include "export/Backup.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

Attachment attachment(std::string name, std::string filename, bool image = false) {
    return Attachment{Uuid::random(), std::move(name), std::move(filename), image};
}

Thought node(std::string text, std::vector<Attachment> attachments = {}) {
    Thought t(std::move(text));
    if (!attachments.empty())
        t.attachments = std::move(attachments);
    return t;
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
    test::TempDir dir;
    fs::path assets = dir / "Attachments";
    fs::path backups = dir / "backups";

    void SetUp() override { fs::create_directories(backups); }

    void store(const std::string& filename, const std::string& bytes) {
        createFolders(assets);
        writeFileAtomically(assets / filename, bytes);
    }

    // Writes a backup folder by hand, as a damaged or foreign one would look.
    fs::path handBackup(const Library& library) {
        fs::path folder = backups / "hand.pondrilbackup";
        createFolders(folder / "Attachments");
        writeFileAtomically(folder / "library.json", encodeLibrary(library));
        return folder;
    }
};

Library libraryWith(Forest roots, std::string title = "记录") {
    Library library;
    library.records.emplace_back(Uuid::random(), std::move(title), std::move(roots), Date{100},
                                 Date{50});
    library.active = library.records[0].id;
    return library;
}

} // namespace

TEST(Backup, LibraryAttachmentsInRecordOrderAndPreOrderWithDuplicates) {
    Attachment a = attachment("a", "A.png"), b = attachment("b", "B.pdf"),
               c = attachment("c", "A.png"), d = attachment("d", "D.txt");
    Thought root = node("root", {a});
    Thought folded = node("folded", {b});
    folded.children.push_back(node("hidden", {c}));
    folded.folded = true;
    root.children.push_back(folded);
    root.children.push_back(node("none"));
    Thought emptyList("empty");
    emptyList.attachments = std::vector<Attachment>{};
    root.children.push_back(emptyList);

    std::vector<Record> records;
    records.emplace_back(Uuid::random(), "一", Forest{root}, Date{});
    records.emplace_back(Uuid::random(), "二", Forest{node("x", {d})}, Date{});
    EXPECT_EQ(libraryAttachments(records), (std::vector<Attachment>{a, b, c, d}));
    EXPECT_TRUE(libraryAttachments({}).empty());
}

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
        int code = errorCode(
            [&] { EXPECT_EQ(safeAttachment(c.name, c.folder), c.folder / c.name) << c.name; });
        EXPECT_EQ(code, c.code) << "name: " << c.name;
    }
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
    library.records.emplace_back(Uuid::random(), "无日期", Forest{}, Date{7}, std::nullopt);

    fs::path destination = backups / "new" / proposedBackupName(Date::fromUnix(1714552200));
    writeBackup(library, assets, destination);

    EXPECT_EQ(entries(destination), (std::vector<std::string>{"Attachments", "library.json"}));
    EXPECT_EQ(entries(destination / "Attachments"),
              (std::vector<std::string>{"SHARED.png", "doc.tar.gz", "plain"}));
    EXPECT_EQ(readWholeFile(destination / "Attachments" / "SHARED.png"), "png bytes");
    EXPECT_EQ(readWholeFile(destination / "library.json"), encodeLibrary(library));
    EXPECT_EQ(entries(destination.parent_path()),
              std::vector<std::string>{destination.filename().string()});

    for (int round = 1; round <= 2; ++round) {
        std::vector<Record> imported = readBackup(destination, dir / "library" / "Attachments");
        ASSERT_EQ(imported.size(), 2u);
        EXPECT_EQ(imported[0].title, "记录（导入）");
        EXPECT_EQ(imported[1].title, "无日期（导入）");
        EXPECT_NE(imported[0].id, library.records[0].id);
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

        std::vector<Attachment> all = libraryAttachments(imported);
        ASSERT_EQ(all.size(), 4u);
        std::vector<Attachment> old = libraryAttachments(library.records);
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_NE(all[i].id, old[i].id);
            EXPECT_EQ(all[i].name, old[i].name);
            EXPECT_EQ(all[i].image, old[i].image);
        }
        EXPECT_NE(all[0].id, all[1].id);
        EXPECT_EQ(all[0].filename, all[1].filename);
        EXPECT_EQ(all[0].filename.size(), 36u + 4u);
        EXPECT_TRUE(all[0].filename.ends_with(".png"));
        EXPECT_TRUE(Uuid::parse(all[0].filename.substr(0, 36)).has_value());
        EXPECT_TRUE(all[2].filename.ends_with(".gz"));
        EXPECT_EQ(all[3].filename.size(), 37u);
        EXPECT_TRUE(all[3].filename.ends_with("."));
        fs::path target = dir / "library" / "Attachments";
        EXPECT_EQ(readWholeFile(target / all[0].filename), "png bytes");
        EXPECT_EQ(readWholeFile(target / all[2].filename), "archive");
        EXPECT_EQ(entries(target).size(), 3u * round);
    }
}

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
    EXPECT_EQ(entries(backups),
              (std::vector<std::string>{"dangling.pondrilbackup", "file.pondrilbackup",
                                        "folder.pondrilbackup"}));
}

TEST_F(BackupFixture, FailedWriteLeavesNoStagingFolderAndNoBackup) {
    store("present.png", "p");
    struct Case {
        const char* what;
        std::string filename;
        int code;
    };
    const std::vector<Case> cases = {
        {"missing source", "gone.png", -1},
        {"parent path", "..", 10},
        {"slash", "sub/x.png", 10},
    };
    for (const Case& c : cases) {
        Library library =
            libraryWith({node("n", {attachment("p", "present.png"), attachment("x", c.filename)})});
        fs::path destination = backups / "failed.pondrilbackup";
        EXPECT_EQ(errorCode([&] { writeBackup(library, assets, destination); }), c.code) << c.what;
        EXPECT_TRUE(entries(backups).empty()) << c.what;
    }
    // A missing file carries the system's message and names the file.
    try {
        writeBackup(libraryWith({node("n", {attachment("x", "gone.png")})}), assets, backups / "b");
    } catch (const Error& e) {
        EXPECT_NE(e.description().find("gone.png"), std::string::npos) << e.description();
    }
}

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
    const std::vector<Case> cases = {
        {"parent path", "..", nullptr, 10, "备份中包含无效附件路径。"},
        {"slash", "x/y.png", nullptr, 10, "备份中包含无效附件路径。"},
        {"link out", "link.txt",
         [&](const fs::path& files) { fs::create_symlink(outside, files / "link.txt"); }, 11,
         "附件路径超出备份目录。"},
        {"missing", "deleted.png", nullptr, 13, "备份缺少附件：丢失的图"},
        {"folder in place of file", "folder.png",
         [](const fs::path& files) { fs::create_directory(files / "folder.png"); }, 13,
         "备份缺少附件：丢失的图"},
    };
    for (const Case& c : cases) {
        // The good attachment comes first: nothing of it may be copied either.
        Library library = libraryWith(
            {node("n", {attachment("好的", "good.png"), attachment("丢失的图", c.filename)})});
        fs::path backup = handBackup(library);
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
        EXPECT_FALSE(fs::exists(target)) << c.what;
        fs::remove_all(backup);
    }
}

TEST_F(BackupFixture, UnreadableBackupFailsWithTheReadersError) {
    fs::path backup = backups / "broken";
    fs::create_directories(backup);
    EXPECT_THROW(readBackup(backup, assets), Error);
    writeFileAtomically(backup / "library.json", "{\"records\":[");
    EXPECT_THROW(readBackup(backup, assets), Error);
    EXPECT_FALSE(fs::exists(assets));
}

TEST(Backup, ProposedNameIsTheUtcTimeWithDashes) {
    EXPECT_EQ(proposedBackupName(Date::fromUnix(1714552200)),
              "pondril-2024-05-01T08-30-00Z.pondrilbackup");
    EXPECT_EQ(proposedBackupName(Date::fromUnix(1714552200.75)),
              "pondril-2024-05-01T08-30-00Z.pondrilbackup");
    EXPECT_EQ(proposedBackupName(Date{0}), "pondril-2001-01-01T00-00-00Z.pondrilbackup");
}
