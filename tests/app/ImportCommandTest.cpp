/*
 * Tests App::importExternalMap, which takes a file from the services' open panel, converts it
 * while the event loop keeps running, then merges the result into the library and reports in an
 * alert. ImportFixture queues panel answers in h.services.openAnswers and waits on
 * h.services.alerts, since an alert marks the end of each import. The tests check that imported
 * sheets are placed first and the first one opens, that edits made during the conversion survive
 * in their own record, that the warning list is capped, and that a failure or a cancelled panel
 * leaves records, active map, history and stored library as they were.
 */
#include "MapFixture.hpp"

#include "../core/ImportTestSupport.hpp"
#include "model/FileIO.hpp"
#include "support/TempDir.hpp"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::MapFixture;
namespace fs = std::filesystem;

namespace {

// The status shown once the panel is confirmed; a failed conversion leaves it standing.
const std::string importing = "正在导入，保留原文件与备注…";

// A launched map A(B) in the record "图", and a folder for outside files.
struct ImportFixture : MapFixture {
    // Folder for the files chosen in the panel, apart from the library's own files.
    test::TempDir outside;

    // Opens the map A(B), filling the fixture's id map for A and B.
    App& open() { return MapFixture::open({node("A", {node("B")})}); }

    // Writes `bytes` as a file in the outside folder and returns its path in the form the panel
    // returns.
    QString file(const std::string& name, const std::string& bytes) {
        writeFileAtomically(outside / name, bytes);
        return QString::fromStdString((outside / name).string());
    }
    // Writes a zip with one content.json entry, the form the .xmind imports read.
    QString archive(const std::string& name, const std::string& contentJson) {
        test::writeZip(outside / name, {{"content.json", contentJson}});
        return QString::fromStdString((outside / name).string());
    }
    // Chooses `path` in the panel and runs the command until its alert is shown.
    void runImport(const QString& path, std::size_t alerts = 1) {
        // Queued answer taken by the next open panel; with nothing queued the panel counts as
        // cancelled.
        h.services.openAnswers.push_back({path});
        app().importExternalMap();
        // `alerts` lets a later import wait for its own alert on top of earlier ones; ten seconds
        // at most.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.services.alerts.size() >= alerts; }, 10000));
    }
};

// Two sheets: the first has root R1 with a note and one child c, the second only root R2, so the
// report counts 3 nodes and 1 note.
const char* const twoSheets =
    R"([{"title":"第一","rootTopic":{"title":"R1","notes":{"plain":{"content":"N"}},)"
    R"("children":{"attached":[{"title":"c"}]}}},)"
    R"({"title":"第二","rootTopic":{"title":"R2"}}])";

} // namespace

TEST(ImportCommand, SheetsGoInFrontOfTheLibraryAndTheFirstOneOpens) {
    ImportFixture x;
    App& app = x.open();
    const Uuid old = app.active;
    const QString path = x.archive("maps.xmind", twoSheets);
    // Undo and redo stacks start non-empty so the test can see the import clear them.
    app.history.push_back(app.roots);
    app.future.push_back(app.roots);
    // Typed but not saved yet when the panel is confirmed.
    mutate(app.roots, x.id["A"], [](Thought& t) { t.text = "打字中"; });

    x.h.services.openAnswers.push_back({path});
    app.importExternalMap();
    EXPECT_EQ(app.status->text().toStdString(), importing);
    // The library is saved before the conversion starts, so the unsaved typing is already on disk.
    EXPECT_EQ(decodeLibrary(x.h.readLibraryFile()).records.at(0).roots.at(0).text, "打字中");
    // Edits while the conversion runs are stored by the merge, in their own record.
    mutate(app.roots, x.id["B"], [](Thought& t) { t.text = "转换时"; });
    // View state changed mid-conversion; the merge resets both.
    app.showingDeleted = true;
    app.selectedDay = Date{86400};
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.h.services.alerts.empty(); }, 10000));

    // Two imported sheets plus the old record; the old one moves to the end.
    ASSERT_EQ(app.records.size(), 3u);
    EXPECT_EQ(app.records[0].title, "第一");
    EXPECT_EQ(app.records[1].title, "第二");
    EXPECT_EQ(app.records[2].id, old);
    EXPECT_EQ(MapFixture::shape(app.records[2].roots), "打字中(转换时)");
    EXPECT_EQ(app.active, app.records[0].id);
    EXPECT_EQ(app.roots, app.records[0].roots);
    EXPECT_EQ(MapFixture::shape(app.roots), "R1(c)");
    EXPECT_EQ(app.selected.get(), app.roots[0].id);
    EXPECT_EQ(app.selectedIDs, std::set<Uuid>{app.roots[0].id});
    EXPECT_TRUE(app.history.empty());
    EXPECT_TRUE(app.future.empty());
    EXPECT_FALSE(app.showingDeleted);
    EXPECT_FALSE(app.selectedDay);

    const Library stored = decodeLibrary(x.h.readLibraryFile());
    EXPECT_EQ(stored.active, app.records[0].id);
    ASSERT_EQ(stored.records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stored.records[i].id, app.records[i].id);
        EXPECT_EQ(stored.records[i].roots, app.records[i].roots);
    }
    // The imported record is stored with no creation value.
    EXPECT_FALSE(stored.records[0].created);

    ASSERT_EQ(x.h.services.alerts.size(), 1u);
    const AlertRequest& alert = x.h.services.alerts[0];
    // The message counts sheets; the detail counts nodes and notes, notes the kept original file,
    // then gives the standing warning after a blank line.
    EXPECT_EQ(alert.message.toStdString(), "已导入 2 份思维图");
    EXPECT_EQ(alert.informativeText.toStdString(),
              std::string("节点：3 · 备注：1\n原文件已保留在根节点资料中。\n\n") +
                  test::standingWarning);
    // No buttons are requested.
    EXPECT_TRUE(alert.buttons.isEmpty());
}

TEST(ImportCommand, TheReportListsAtMostTwelveWarnings) {
    ImportFixture x;
    App& app = x.open();
    std::string map = "<map><node TEXT='根'>";
    // Fifteen child nodes, each with a note holding an image, so each adds a warning; with the
    // root that makes 16 nodes and 15 notes.
    for (int i = 0; i < 15; ++i)
        map += "<node TEXT='n" + std::to_string(i) +
               "'><richcontent TYPE='NOTE'><html><body><p>x<img src='pic" + std::to_string(i) +
               ".png'/></p></body></html></richcontent></node>";
    map += "</node></map>";
    // The record takes its title from the file name without its extension.
    x.runImport(x.file("many.mm", map));

    ASSERT_EQ(app.records.size(), 2u);
    EXPECT_EQ(app.records[0].title, "many");
    const QString text = x.h.services.alerts.at(0).informativeText;
    // A blank line divides the counts from the warnings.
    const QStringList parts = text.split("\n\n");
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toStdString(), "节点：16 · 备注：15\n原文件已保留在根节点资料中。");
    const QStringList warnings = parts[1].split('\n');
    // Fifteen image warnings plus the standing one are cut to 12 lines, the standing warning
    // first.
    EXPECT_EQ(warnings.size(), 12);
    EXPECT_EQ(warnings.front().toStdString(), test::standingWarning);
}

TEST(ImportCommand, AFailureLeavesTheLibraryAsItWas) {
    // One failing import: a label for messages and a step that prepares and returns the file to
    // choose.
    struct Case {
        const char* what;
        std::function<QString(ImportFixture&)> prepare; // the file to choose
    };
    const std::vector<Case> cases = {
        {"no archive",
         [](ImportFixture& x) {
             // Bytes that are not a zip archive.
             return x.file("broken.xmind", "not a zip");
         }},
        {"no map",
         [](ImportFixture& x) {
             // A map element with no node in it.
             return x.file("empty.mm", "<map></map>");
         }},
        {"library cannot be written",
         [](ImportFixture& x) {
             // A folder where library.json belongs: every write of it fails.
             fs::remove(x.h.libraryFile());
             // With a folder at the library file's path, `before` below is empty and the file
             // checks are skipped.
             createFolders(x.h.libraryFile());
             return x.archive("ok.xmind", twoSheets);
         }},
    };
    for (const Case& c : cases) {
        ImportFixture x;
        App& app = x.open();
        const Uuid active = app.active;
        const Forest roots = app.roots;
        app.history.push_back(roots);
        const QString path = c.prepare(x);
        // Library contents before the import, or empty when the library path is not a regular
        // file.
        const std::string before =
            fs::is_regular_file(x.h.libraryFile()) ? x.h.readLibraryFile() : "";

        x.runImport(path);

        const AlertRequest& alert = x.h.services.alerts.at(0);
        EXPECT_EQ(alert.message.toStdString(), "备份或导入未完成") << c.what;
        // A failure always explains itself in the detail text.
        EXPECT_FALSE(alert.informativeText.isEmpty()) << c.what;
        EXPECT_EQ(app.records.size(), 1u) << c.what;
        EXPECT_EQ(app.active, active) << c.what;
        EXPECT_EQ(app.roots, roots) << c.what;
        // The single entry pushed above remains: a failure leaves undo history alone.
        EXPECT_EQ(app.history.size(), 1u) << c.what;
        if (!before.empty()) {
            EXPECT_EQ(x.h.readLibraryFile(), before) << c.what;
            // The conversion's failure writes no status of its own.
            EXPECT_EQ(app.status->text().toStdString(), importing) << c.what;
        }
    }
}

TEST(ImportCommand, ACancelledPanelChangesNothing) {
    ImportFixture x;
    App& app = x.open();
    app.status->setText("旧状态");
    const std::string before = x.h.readLibraryFile();
    // No answer is queued, so the panel returns nothing.
    app.importExternalMap();
    // Gives any queued work 20 ms to run before checking nothing changed.
    QTest::qWait(20);
    EXPECT_EQ(app.status->text().toStdString(), "旧状态");
    EXPECT_EQ(x.h.readLibraryFile(), before);
    EXPECT_TRUE(x.h.services.alerts.empty());
}

TEST(ImportCommand, TwoImportsInFlightEachMergeInFrontOfTheLibraryThen) {
    ImportFixture x;
    App& app = x.open();
    const Uuid old = app.active;
    // Both answers are queued before either import runs, so the two conversions overlap.
    x.h.services.openAnswers.push_back({x.file("one.mm", "<map><node TEXT='一'/></map>")});
    x.h.services.openAnswers.push_back({x.file("two.mm", "<map><node TEXT='二'/></map>")});
    app.importExternalMap();
    app.importExternalMap();
    // Waits for both imports' alerts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.h.services.alerts.size() == 2; }, 10000));

    ASSERT_EQ(app.records.size(), 3u);
    EXPECT_EQ(app.records[2].id, old);
    // The order in which the conversions finish is not fixed, so their titles are compared as a
    // set.
    std::set<std::string> titles{app.records[0].title, app.records[1].title};
    EXPECT_EQ(titles, (std::set<std::string>{"one", "two"}));
    // The one merged last stands first and is open.
    EXPECT_EQ(app.active, app.records[0].id);
    // Both merges reach the stored library, not only the records in memory.
    EXPECT_EQ(decodeLibrary(x.h.readLibraryFile()).records.size(), 3u);
}
