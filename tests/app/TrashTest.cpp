/*
 * Exercises the bin through LibraryFixture: bin files are written with an age in seconds, the app
 * is launched, and the sidebar rows, previews, restores and purges are checked against the files
 * and the stored library. A preview swaps the map for the bin record without writing library.json,
 * and leaving it brings back the open record with its selection and history. A restore puts the
 * record first and deletes its bin file; a purge deletes files seven days old or more, and only
 * the attachments that nothing else names.
 */
#include "LibraryFixture.hpp"
#include "MenuChoice.hpp"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::chooseItem;
using pondril::test::LibraryFixture;
namespace fs = std::filesystem;

namespace {

// Seconds per day; the third argument of binFile is the file's age in seconds.
constexpr double day = 86400;

// The single root is titled after the record and has one attachment per name given; with none,
// attachments stay unset.
Record binRecord(const std::string& title, std::vector<std::string> attachmentFiles = {}) {
    Thought root(title + "·根");
    if (!attachmentFiles.empty())
        root.attachments.emplace();
    for (const std::string& file : attachmentFiles)
        root.attachments->push_back(Attachment{Uuid::random(), file, file, false});
    return Record(Uuid::random(), title, Forest{root}, Date{100}, std::nullopt);
}

// The row's context menu must exist and lead with the restore action, else the test stops before
// choosing.
void restoreFrom(DeletedRecordButton* row) {
    ASSERT_TRUE(row && row->rowMenu());
    QAction* item = row->rowMenu()->actions().at(0);
    EXPECT_EQ(item->text().toStdString(), "恢复这份思维图");
    chooseItem(item);
}

TEST(Bin, MissingFolderShowsTheEmptyMessage) {
    LibraryFixture x;
    x.add("一", std::nullopt);
    App& app = x.launch();
    QTest::mouseClick(app.deletedDatesButton, Qt::LeftButton);
    EXPECT_TRUE(app.showingDeleted);
    EXPECT_EQ(x.texts(), std::vector<std::string>{"暂无已删除的思维图"});
    EXPECT_EQ(app.sidebar->height(), 66);
    EXPECT_EQ(app.deletedDatesButton->font().weight(), QFont::DemiBold);
    EXPECT_EQ(app.allDatesButton->font().weight(), QFont::Normal);
}

TEST(Bin, ListsReadableJsonFilesByNameWithTheDaysLeft) {
    LibraryFixture x;
    x.add("一", std::nullopt);
    // An age of 6 days 23 hours leaves about 1 day, age 0 about 7, and 1.5 days in the future
    // about 8. D.json does not decode and E.txt is not .json, so neither is listed.
    x.binFile("B.json", encodeRecord(binRecord("晚删")), 6 * day + 23 * 3600);
    x.binFile("A.json", encodeRecord(binRecord("刚删")), 0);
    x.binFile("C.json", encodeRecord(binRecord("将来")), -1.5 * day);
    x.binFile("D.json", "{ not a record");
    x.binFile("E.txt", encodeRecord(binRecord("不是")));
    App& app = x.launch();
    app.showTrash(nullptr);
    // Rows come in file-name order, not by age, each a title followed by its days left.
    EXPECT_EQ(x.texts(), (std::vector<std::string>{"刚删", "约 7 天后删除 · 右键恢复", "晚删",
                                                   "约 1 天后删除 · 右键恢复", "将来",
                                                   "约 8 天后删除 · 右键恢复"}));
    EXPECT_EQ(app.sidebar->height(), 6 + 180 + 16);
    auto rows = x.rows<DeletedRecordButton>();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->toolTip().toStdString(), "点击只读预览 · 右键恢复");
    EXPECT_EQ(rows[0]->path->filename(), "A.json");
}

TEST(Bin, PreviewIsReadOnlyAndSwitchingNeverWritesTheLibrary) {
    LibraryFixture x;
    x.add("开着", std::nullopt);
    x.binFile("A.json", encodeRecord(binRecord("甲")));
    x.binFile("B.json", encodeRecord(binRecord("乙")));
    App& app = x.launch();
    app.roots[0].text = "未存的改动";
    // This history entry must come back unchanged once the preview ends.
    app.history.push_back(app.roots);
    app.showTrash(nullptr);

    QTest::mouseClick(x.rows<DeletedRecordButton>()[0], Qt::LeftButton);
    EXPECT_EQ(x.stored().records[0].roots[0].text, "未存的改动"); // saved before the preview
    EXPECT_EQ(app.roots.at(0).text, "甲·根");
    EXPECT_FALSE(app.selected.has_value());
    EXPECT_EQ(x.title(), "pondril · 甲（最近删除 · 只读）");
    EXPECT_EQ(x.status(), "最近删除 · 只读 · 右键文件名可恢复 · 删除满 7 天自动清理");

    const std::string before = x.h.readLibraryFile();
    QTest::mouseClick(x.rows<DeletedRecordButton>()[1], Qt::LeftButton);
    EXPECT_EQ(app.roots.at(0).text, "乙·根");
    app.save();
    app.showTrash(nullptr); // stays open through a refresh of the bin
    EXPECT_EQ(x.title(), "pondril · 乙（最近删除 · 只读）");
    EXPECT_TRUE(app.deletedPath.has_value());
    // Switching records, saving and refreshing the bin during the preview left library.json as it
    // was.
    EXPECT_EQ(x.h.readLibraryFile(), before);

    app.clearDateFilter();
    EXPECT_FALSE(app.deletedPath.has_value());
    EXPECT_EQ(app.roots.at(0).text, "未存的改动");
    EXPECT_EQ(*app.selected, app.roots[0].id);
    EXPECT_EQ(app.history.size(), 1u);
    EXPECT_EQ(x.title(), "pondril · 开着");
}

TEST(Bin, PreviewOfAnUnreadableFileAlerts) {
    LibraryFixture x;
    x.add("开着", std::nullopt);
    fs::path file = x.binFile("A.json", encodeRecord(binRecord("甲")));
    App& app = x.launch();
    app.showTrash(nullptr);
    // Breaking the file after the list is built leaves a row whose preview cannot decode.
    writeFileAtomically(file, "broken");
    QTest::mouseClick(x.rows<DeletedRecordButton>()[0], Qt::LeftButton);
    ASSERT_EQ(x.h.services.alerts.size(), 1u);
    EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "备份或导入未完成");
    EXPECT_FALSE(app.deletedPath.has_value());
    EXPECT_EQ(app.roots.at(0).text, "开着·根");
}

TEST(Bin, RestorePutsTheRecordFirstAndRemovesItsFile) {
    LibraryFixture x;
    x.add("开着", std::nullopt);
    Record kept = binRecord("回来");
    fs::path first = x.binFile("A.json", encodeRecord(kept));
    fs::path second = x.binFile("B.json", encodeRecord(kept)); // a copy with the same id
    App& app = x.launch();
    app.history.push_back(app.roots);
    app.showTrash(nullptr);
    // On a slow disk the save before the restore still lands first: the record whose bin file
    // is gone is in the file that remains.
    x.h.holdSaves(150);
    restoreFrom(x.rows<DeletedRecordButton>()[0]);

    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(x.status(), "已恢复：回来");
    ASSERT_EQ(app.records.size(), 2u);
    EXPECT_EQ(app.records[0].id, kept.id);
    // The restored record is not opened; the active record stays the one that was open.
    EXPECT_EQ(app.active, x.library[0].id);
    EXPECT_EQ(app.history.size(), 1u);
    Library stored = x.stored();
    EXPECT_EQ(stored.records.at(0).title, "回来");
    EXPECT_EQ(stored.active, x.library[0].id);
    EXPECT_EQ(x.rows<DeletedRecordButton>().size(), 1u);

    // The same id again: a fresh one, and both are listed.
    restoreFrom(x.rows<DeletedRecordButton>()[0]);
    EXPECT_FALSE(fs::exists(second));
    ASSERT_EQ(app.records.size(), 3u);
    // The repeated id gets a fresh record id, while its roots keep theirs.
    EXPECT_NE(app.records[0].id, kept.id);
    EXPECT_EQ(app.records[0].roots[0].id, kept.roots[0].id);
    app.clearDateFilter();
    EXPECT_EQ(x.rows().size(), 3u);
}

TEST(Bin, RestoringThePreviewedRecordEndsThePreviewAndItsTitle) {
    LibraryFixture x;
    x.add("开着", std::nullopt);
    x.binFile("A.json", encodeRecord(binRecord("看着")));
    App& app = x.launch();
    app.showTrash(nullptr);
    QTest::mouseClick(x.rows<DeletedRecordButton>()[0], Qt::LeftButton);
    // Restoring the record being previewed ends the preview; the bin stays shown, now empty.
    restoreFrom(x.rows<DeletedRecordButton>()[0]);
    EXPECT_FALSE(app.deletedPath.has_value());
    EXPECT_EQ(app.roots.at(0).text, "开着·根");
    EXPECT_EQ(*app.selected, app.roots[0].id);
    EXPECT_TRUE(app.showingDeleted);
    EXPECT_EQ(x.title(), "pondril · 开着");
    EXPECT_EQ(x.status(), "已恢复：看着");
    EXPECT_EQ(x.texts(), std::vector<std::string>{"暂无已删除的思维图"});
}

TEST(Bin, PurgeRemovesExpiredFilesAndOnlyTheirUnusedAttachments) {
    LibraryFixture x;
    Record& live = x.add("开着", std::nullopt);
    // live.png is named by the open record, and undo.png by the history entry pushed below; both
    // must outlive the purge.
    live.roots[0].attachments = std::vector<Attachment>{{Uuid::random(), "l", "live.png", true}};
    fs::path assets = x.h.storage() / "Attachments";
    createFolders(assets);
    for (const char* name : {"live.png", "other.png", "undo.png", "only.png", "corrupt.png"})
        writeFileAtomically(assets / name, "bytes");
    App& app = x.launch();
    Forest snapshot = app.roots;
    snapshot[0].attachments = std::vector<Attachment>{{Uuid::random(), "u", "undo.png", true}};
    app.history.push_back(snapshot);

    // Exactly seven days old, so it is purged, while B.json, ten seconds younger, stays. The
    // unreadable C.json goes too, but D.txt, not being .json, stays at any age.
    fs::path expired =
        x.binFile("A.json",
                  encodeRecord(binRecord(
                      "过期", {"live.png", "other.png", "undo.png", "only.png", "../escape.png"})),
                  604800);
    fs::path young = x.binFile("B.json", encodeRecord(binRecord("还在", {"other.png"})), 604790);
    fs::path corrupt = x.binFile("C.json", "{ corrupt", 10 * day);
    fs::path text = x.binFile("D.txt", "not a bin file", 30 * day);
    writeFileAtomically(x.h.storage() / "escape.png", "outside");

    app.showTrash(nullptr);
    EXPECT_FALSE(fs::exists(expired));
    EXPECT_FALSE(fs::exists(corrupt));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(text));
    for (const char* name : {"live.png", "other.png", "undo.png", "corrupt.png"})
        EXPECT_TRUE(fs::exists(assets / name)) << name;
    // Only only.png, named by nothing but the expired record, is removed.
    EXPECT_FALSE(fs::exists(assets / "only.png"));
    // The expired record's ../escape.png points outside Attachments, and that file is left alone.
    EXPECT_TRUE(fs::exists(x.h.storage() / "escape.png"));
    EXPECT_EQ(x.texts().at(0), "还在");
    EXPECT_EQ(x.texts().at(1), "约 1 天后删除 · 右键恢复");
}

// The launch runs the purge without the bin being opened.
TEST(Bin, PurgeAtLaunchUsesTheSameRules) {
    LibraryFixture x;
    x.add("开着", std::nullopt);
    fs::path expired = x.binFile("A.json", encodeRecord(binRecord("旧")), 8 * day);
    fs::path young = x.binFile("B.json", encodeRecord(binRecord("新")), 1 * day);
    x.launch();
    EXPECT_FALSE(fs::exists(expired));
    EXPECT_TRUE(fs::exists(young));
}

} // namespace
