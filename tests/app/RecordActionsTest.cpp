/*
 * Tests of the record commands: opening a record by clicking its row, making a new one, renaming,
 * saving and deleting. Each test fills a LibraryFixture with records, launches the app, then
 * drives a command, either through a row's context menu with choose() or by calling the App method
 * directly. Results are read back from the app's state, the stored library, the window title, the
 * row texts, the status line, the recorded alerts and the files in the bin folder. Saves, alert
 * answers and storage failures are arranged through the fixture's services and storage files
 * before the command runs.
 */
#include "LibraryFixture.hpp"
#include "MenuChoice.hpp"

#include "editor/NodeField.hpp"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>

using namespace pondril;
using pondril::test::chooseItem;
using pondril::test::LibraryFixture;
namespace fs = std::filesystem;

namespace {

// Gives an empty list when the bin folder does not exist yet, so tests can compare counts without
// checking for the folder first; directory_iterator's order is unspecified, so callers compare
// sizes or names, never positions.
std::vector<fs::path> binFiles(const fs::path& bin) {
    std::vector<fs::path> out;
    if (fs::exists(bin))
        for (const auto& entry : fs::directory_iterator(bin))
            out.push_back(entry.path());
    return out;
}

// Chooses an item of a row's context menu, as the user would.
void choose(RecordButton* row, const QString& title) {
    // An ASSERT in a void helper leaves only this helper, and the calling test goes on; a row
    // without a menu is recorded as a failure.
    ASSERT_TRUE(row && row->rowMenu());
    for (QAction* action : row->rowMenu()->actions())
        if (action->text() == title) {
            chooseItem(action);
            return;
        }
    // Reached only when no action's text equals the title; the failure message is that title.
    FAIL() << title.toStdString();
}

TEST(RecordCommands, RowMenuCarriesTheRecordIdAndClickOpens) {
    LibraryFixture x;
    x.add("甲", std::nullopt);
    x.add("乙", std::nullopt);
    App& app = x.launch();
    // History and search text are filled before the click, so that lines below can show that
    // opening another record clears both.
    app.history.push_back(app.roots);
    app.search->setText("查");

    RecordButton* second = x.row("乙");
    std::vector<std::string> items;
    for (QAction* action : second->rowMenu()->actions()) {
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        if (!action->isSeparator()) {
            // Every item but the separators carries the clicked row's record id as its data, not
            // the open record's id.
            EXPECT_EQ(action->data().toString().toStdString(), x.library[1].id.toString());
        }
    }
    EXPECT_EQ(items, (std::vector<std::string>{"重命名…", "保存", "-", "删除（移到最近删除）"}));

    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(app.active, x.library[1].id);
    EXPECT_EQ(app.roots.at(0).text, "乙·根");
    EXPECT_EQ(*app.selected, app.roots[0].id);
    EXPECT_TRUE(app.history.empty());
    EXPECT_TRUE(app.search->text().isEmpty());
    EXPECT_EQ(x.stored().active, x.library[1].id); // the next start opens it
    EXPECT_EQ(x.title(), "pondril · 乙");
    EXPECT_EQ(x.row("乙")->text().toStdString(), "●  乙");
}

TEST(RecordCommands, NewRecordIsTitledByTimeListedFirstAndFocused) {
    LibraryFixture x;
    x.add("旧", x.cal.moment(2024, 3, 5, 9));
    App& app = x.launch();
    app.showToday();
    app.search->setText("留着");
    // Taken before newRecord, so the expected title is formatted from the same minute; the regex
    // below checks the title's shape whatever the time is.
    const Date before = Date::now();
    app.newRecord();

    ASSERT_EQ(app.records.size(), 2u);
    const Record& made = app.records.front();
    std::string expected = formatDate(before, "M月d日 HH:mm") + " 的念头";
    EXPECT_EQ(made.title, expected);
    EXPECT_TRUE(
        std::regex_match(made.title, std::regex("\\d{1,2}月\\d{1,2}日 \\d\\d:\\d\\d 的念头")));
    ASSERT_TRUE(made.created.has_value());
    EXPECT_EQ(app.active, made.id);
    ASSERT_EQ(app.roots.size(), 1u);
    EXPECT_EQ(app.roots[0].text, "");
    EXPECT_EQ(*app.selected, app.roots[0].id);
    EXPECT_FALSE(app.selectedDay.has_value()); // back to all records
    // With the day filter cleared, the first row text is the group heading for today and the new
    // record's row comes straight after it.
    EXPECT_EQ(x.texts().at(0), "今天创建");
    EXPECT_EQ(x.texts().at(1), "●  " + expected);
    // The search text survives a new record, while opening a record by clicking clears it.
    EXPECT_EQ(app.search->text().toStdString(), "留着");
    EXPECT_EQ(x.stored().records.front().title, expected);
    ASSERT_TRUE(app.fields.count(app.roots[0].id));
    EXPECT_TRUE(app.fields[app.roots[0].id]->editor() != nullptr);
}

TEST(RecordCommands, RenameTrimsAndIgnoresEmptyOrCancelled) {
    struct Case {
        int button;
        QString typed;
        std::string title;
    };
    // Button 0 answers 保存 and 1 answers 取消. The typed text is trimmed: "  新名字 \n" becomes 新名字. An
    // empty or whitespace-only answer, or a cancel, keeps 原名.
    const Case cases[] = {
        {0, "  新名字 \n", "新名字"},
        {0, " \n\t ", "原名"},
        {0, "", "原名"},
        {1, "不要", "原名"},
    };
    for (const Case& c : cases) {
        LibraryFixture x;
        x.add("原名", std::nullopt, Date{100});
        App& app = x.launch();
        app.history.push_back(app.roots);
        x.h.services.alertAnswers.push_back({c.button, c.typed});
        choose(x.row("原名"), "重命名…");

        ASSERT_EQ(x.h.services.alerts.size(), 1u);
        const AlertRequest& alert = x.h.services.alerts[0];
        EXPECT_EQ(alert.message.toStdString(), "为这份思维图命名");
        EXPECT_EQ(alert.buttons, (QStringList{"保存", "取消"}));
        EXPECT_EQ(alert.textField.value_or("").toStdString(), "原名");
        EXPECT_EQ(app.records[0].title, c.title) << c.typed.toStdString();
        EXPECT_EQ(x.stored().records[0].title, c.title);
        bool renamed = c.title != "原名";
        // The update time moves off Date{100} only when the title really changed.
        EXPECT_EQ(app.records[0].updated != Date{100}, renamed);
        EXPECT_EQ(x.title(), "pondril · " + c.title);
        // Renaming adds no undo entry: history still holds only the one pushed at launch.
        EXPECT_EQ(app.history.size(), 1u);
        if (renamed) {
            EXPECT_NE(x.texts().at(2), "修改于 " + formatDate(Date{100}, "M/d HH:mm"));
        }
    }
}

TEST(RecordCommands, SaveFromAnotherRowSavesWithoutOpeningIt) {
    LibraryFixture x;
    x.add("开着", std::nullopt);
    x.add("别的", std::nullopt);
    App& app = x.launch();
    app.roots[0].text = "改过";
    choose(x.row("别的"), "保存");
    EXPECT_EQ(app.active, x.library[0].id);
    // Saving from another row writes the open map's unsaved edit as well, and the active record
    // stays the first one.
    EXPECT_EQ(x.stored().records[0].roots[0].text, "改过");
}

TEST(RecordCommands, DeletingTheOnlyRecordLeavesAFreshOneAndABinFile) {
    LibraryFixture x;
    x.add("唯一", std::nullopt);
    App& app = x.launch();
    // On a slow disk the save before the deletion still lands first, never after the file
    // that no longer names the record.
    x.h.holdSaves(150);
    choose(x.row("唯一"), "删除（移到最近删除）");

    ASSERT_EQ(app.records.size(), 1u);
    // Removing the last record leaves a fresh, empty one open, so the library is never empty.
    EXPECT_EQ(app.records[0].title, "新的思维图");
    EXPECT_TRUE(app.records[0].created.has_value());
    EXPECT_EQ(app.active, app.records[0].id);
    ASSERT_EQ(app.roots.size(), 1u);
    EXPECT_EQ(app.roots[0].text, "");
    EXPECT_EQ(x.status(), "已移到最近删除，可随时恢复：唯一");
    Library stored = x.stored();
    EXPECT_EQ(stored.records.size(), 1u);
    EXPECT_EQ(stored.active, app.records[0].id);

    std::vector<fs::path> files = binFiles(x.bin());
    ASSERT_EQ(files.size(), 1u);
    Record binned = decodeRecord(readWholeFile(files[0]));
    EXPECT_EQ(binned.title, "唯一");
    EXPECT_EQ(binned.id, x.library[0].id);
    // The bin file is not named by the record's id; the regex wants an uppercase hyphenated UUID
    // with a .json extension.
    EXPECT_NE(files[0].stem().string(), binned.id.toString());
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json")));
}

TEST(RecordCommands, DeletingTheOpenRecordOpensTheFirstRemainingOne) {
    LibraryFixture x;
    x.add("一", x.cal.moment(2024, 1, 1));
    x.add("二", std::nullopt);
    x.add("三", Date::now()); // the top row, but not first in the library
    // Opens library index 1 (二). After it is deleted, the first remaining record in library order
    // (一) opens, not the top row 三, which sorts first by date.
    App& app = x.launch(1);
    app.history.push_back(app.roots);
    app.deleteRecord(x.library[1].id);
    EXPECT_EQ(app.active, x.library[0].id);
    EXPECT_EQ(app.roots.at(0).text, "一·根");
    EXPECT_TRUE(app.history.empty());
    EXPECT_EQ(x.title(), "pondril · 一");

    // Another record: the open map and its history stay.
    app.history.push_back(app.roots);
    app.roots[0].text = "未存";
    app.deleteRecord(x.library[2].id);
    EXPECT_EQ(app.active, x.library[0].id);
    EXPECT_EQ(app.history.size(), 1u);
    EXPECT_EQ(app.records.size(), 1u);
    EXPECT_EQ(x.stored().records.at(0).roots.at(0).text, "未存"); // saved first
    std::vector<fs::path> files = binFiles(x.bin());
    ASSERT_EQ(files.size(), 2u);
    // Two deletions leave two bin files with different names.
    EXPECT_NE(files[0].filename(), files[1].filename());
}

TEST(RecordCommands, DeletionThatCannotWriteTheBinAlertsAndChangesNothing) {
    LibraryFixture x;
    x.add("留下", std::nullopt);
    x.add("也留", std::nullopt);
    App& app = x.launch();
    // A plain file where the bin folder belongs makes the bin write fail before library.json is
    // touched, so the stored bytes must match exactly.
    x.h.writeStorageFile("RecentlyDeleted", "a file in the folder's place");
    const std::string before = x.h.readLibraryFile();
    app.deleteRecord(x.library[1].id);
    ASSERT_EQ(x.h.services.alerts.size(), 1u);
    EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "备份或导入未完成");
    EXPECT_EQ(app.records.size(), 2u);
    EXPECT_EQ(x.h.readLibraryFile(), before);
    EXPECT_EQ(x.rows().size(), 2u);

    // The bin file written but library.json not: the record is in both places.
    fs::remove(x.bin());
    fs::remove(x.h.libraryFile());
    // A folder where library.json belongs lets the bin write succeed but makes the library write
    // fail.
    fs::create_directory(x.h.libraryFile());
    app.deleteRecord(x.library[1].id);
    ASSERT_EQ(x.h.services.alerts.size(), 2u);
    EXPECT_EQ(x.h.services.alerts[1].message.toStdString(), "备份或导入未完成");
    EXPECT_EQ(app.records.size(), 2u);
    EXPECT_EQ(binFiles(x.bin()).size(), 1u);
    EXPECT_TRUE(fs::is_directory(x.h.libraryFile()));

    // An id that names no record does nothing at all.
    app.deleteRecord(Uuid::random());
    // Still two alerts: an unknown id raises none.
    EXPECT_EQ(x.h.services.alerts.size(), 2u);
    EXPECT_EQ(app.records.size(), 2u);
}

} // namespace
