// Start-up with a library.json that no version of the program wrote.
#include "AppHarness.hpp"
#include "LibraryFixture.hpp"
#include "editor/NodeField.hpp"

#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/DeepNesting.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace pondril;
using pondril::test::AppHarness;
namespace fs = std::filesystem;

// Writes a 2000-level chain as the active record beside a flat one, launches, edits the deepest
// node and saves, then ends the App and launches again on the same storage. The reopened roots
// must equal what was saved, and the untouched second record must come back exactly as written.
TEST(HostileStore, DeepNestingSurvivesSaveAndStartUp) {
    AppHarness h;
    Library library;
    library.records.emplace_back(Uuid::random(), "深", test::nodeChain(2000), Date{3});
    library.records.emplace_back(Uuid::random(), "浅", Forest{Thought("a")}, Date{4});
    library.active = library.records[0].id;
    h.writeStorageFile("library.json", encodeLibrary(library));

    App& first = h.launch();
    ASSERT_TRUE(first.window);
    EXPECT_TRUE(h.services.alerts.empty());
    EXPECT_EQ(first.roots, library.records[0].roots);
    Thought* deepest = &first.roots[0];
    // Each level of the chain is the first child of the one above, so following children[0] until
    // it is empty reaches the leaf.
    while (!deepest->children.empty())
        deepest = &deepest->children[0];
    deepest->text = "最深处";
    first.save();
    Forest saved = first.roots;

    // Resetting h.app ends the first App before the second launch on the same files.
    h.app.reset();
    App& second = h.launch();
    ASSERT_TRUE(second.window);
    EXPECT_TRUE(h.services.alerts.empty());
    EXPECT_EQ(second.roots, saved);
    EXPECT_EQ(decodeLibrary(h.readLibraryFile()).records[1].roots, library.records[1].roots);
}

// Saving a chain one level past maxNodeDepth must leave the file byte for byte as it was and put
// up a status that starts with "保存失败：" and names the limit; a chain exactly at the limit saves and
// decodes back equal. rfind(prefix, 0) == 0 is a starts-with test.
TEST(HostileStore, ATreeTooDeepToReadBackIsNeverSaved) {
    AppHarness h;
    App& app = h.launch();
    std::string before = h.readLibraryFile();
    app.roots = test::nodeChain(maxNodeDepth + 1);
    app.save();
    std::string status = app.status->text().toStdString();
    EXPECT_EQ(status.rfind("保存失败：", 0), 0u) << status;
    EXPECT_NE(status.find(std::to_string(maxNodeDepth)), std::string::npos) << status;
    EXPECT_EQ(h.readLibraryFile(), before);

    app.roots = test::nodeChain(maxNodeDepth);
    app.save();
    EXPECT_EQ(decodeLibrary(h.readLibraryFile()).records[0].roots, app.roots);
}

// Each case makes library.json unusable in its own way: too deeply nested, malformed bytes, a
// repeated key, an out-of-range date, or a folder, a named pipe or a dangling link in its place.
// The launch must stop with no window, exactly one short alert naming the problem, and one
// terminate request.
TEST(HostileStore, HostileLibraryStopsTheLaunchAndStaysAsItWas) {
    const std::string id = "0F8E3B52-6C1D-4E7A-9B2F-1A2B3C4D5E6F";
    const std::string record = R"({"id":")" + id + R"(","title":"T","roots":[],"updated":1})";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* descriptionPart;
    };
    // Wraps fixed content in a maker that writes it atomically to whatever path the case is given.
    auto bytes = [](std::string content) {
        return [content](const fs::path& file) {
            writeFileAtomically(file, content);
        };
    };
    const std::vector<Case> cases = {
        {"100,000 levels", bytes(test::deeplyNestedLibraryJson(100000)), "超过 2500 层"},
        {"invalid UTF-8",
         bytes(R"({"records":[{"id":")" + id +
               R"(","title":")"
               "\xC3\x28"
               R"(","roots":[],)"
               R"("updated":1}],"active":")" +
               id + R"("})"),
         "UTF-8"},
        {"repeated key",
         bytes(R"({"records":[)" + record + R"(],"active":")" + id + R"(","records":[]})"),
         "“records”重复"},
        {"date beyond the double range",
         bytes(R"({"records":[{"id":")" + id +
               R"(","title":"T","roots":[],"updated":1e999}],"active":")" + id + R"("})"),
         "超出"},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, "library.json"},
        {"named pipe", [](const fs::path& file) { ::mkfifo(file.c_str(), 0644); }, "不是普通文件"},
        {"broken link",
         [](const fs::path& file) { fs::create_symlink(file.parent_path() / "gone", file); },
         "library.json"},
    };
    for (const auto& c : cases) {
        AppHarness h;
        createFolders(h.storage());
        c.make(h.libraryFile());
        // symlink_status does not follow links, so the broken link is recorded as a symlink rather
        // than as missing; content is read only from a regular file.
        auto before = fs::symlink_status(h.libraryFile()).type();
        std::string content = before == fs::file_type::regular ? h.readLibraryFile() : "";

        App& app = h.launch();
        EXPECT_FALSE(app.window) << c.name;
        ASSERT_EQ(h.services.alerts.size(), 1u) << c.name;
        EXPECT_EQ(h.services.alerts[0].message.toStdString(), "未能读取记录");
        QString text = h.services.alerts[0].informativeText;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.descriptionPart)))
            << c.name << ": " << text.left(300).toStdString();
        EXPECT_LT(text.size(), 300) << c.name;
        EXPECT_EQ(h.services.terminateRequests, 1) << c.name;

        // Even after the terminate path has run, the file keeps its type and, if regular, its
        // bytes, and the storage folder holds this one entry, so nothing is written beside it.
        app.applicationWillTerminate();
        EXPECT_EQ(fs::symlink_status(h.libraryFile()).type(), before) << c.name;
        if (before == fs::file_type::regular) {
            EXPECT_EQ(h.readLibraryFile(), content) << c.name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(h.storage()), fs::directory_iterator()), 1)
            << c.name;
    }
}

// JSON numbers past 64-bit integers, ignored or read as the nearest double; a date of 1e20
// seconds lies past what the calendar reaches and is shown at its last day.
TEST(HostileStore, NumbersBeyondSixtyFourBitsStartTheProgramAndKeepEveryRecord) {
    const std::string far = "0F8E3B52-6C1D-4E7A-9B2F-1A2B3C4D5E6F";
    const std::string near = "11111111-2222-4333-8444-555555555555";
    test::LibraryFixture x;
    // The node size is 2^64, one past the unsigned 64-bit range; the first record's dates are 1e20
    // seconds; the second record's created date is one below the signed 64-bit minimum; and the
    // top-level version and limit are also out of range.
    x.h.writeStorageFile(
        "library.json",
        R"({"records":[{"id":")" + far + R"(","title":"远日","roots":[{"id":")" + near +
            R"(","text":"很久以后","children":[],"folded":false,"size":18446744073709551616}],)"
            R"("updated":1e20,"created":1e20},{"id":")" +
            near +
            R"(","title":"近日","roots":[],"updated":1,"created":-9223372036854775809}],)"
            R"("active":")" +
            far + R"(","version":-9223372036854775809,"limit":1e999})");
    App& app = x.h.launch();
    ASSERT_TRUE(app.window);
    EXPECT_TRUE(x.h.services.alerts.empty());
    ASSERT_EQ(app.roots.size(), 1u);
    EXPECT_EQ(app.roots[0].text, "很久以后");
    const std::vector<std::string> texts = x.texts();
    // The active record is `far`, so its title is shown with the "●" mark and the other title is
    // indented; both far dates appear through formatDate.
    for (const std::string& shown :
         {formatDate(Date{1e20}, "yyyy年M月d日"), std::string("●  远日"),
          "修改于 " + formatDate(Date{1e20}, "M/d HH:mm"), std::string("    近日")})
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;

    app.save();
    Library saved = x.stored();
    ASSERT_EQ(saved.records.size(), 2u);
    EXPECT_EQ(saved.records[0].updated.seconds, 1e20);
    EXPECT_EQ(saved.records[0].created->seconds, 1e20);
    // -9223372036854775809 has no exact double, so it is read as the nearest one, -2^63, and
    // written back as that value.
    EXPECT_EQ(saved.records[1].created->seconds, -9223372036854775808.0);
    EXPECT_EQ(saved.records[0].roots, app.roots);

    x.h.app.reset();
    // A second launch on the file just saved must succeed and keep both records.
    App& again = x.h.launch();
    ASSERT_TRUE(again.window);
    EXPECT_TRUE(x.h.services.alerts.empty());
    EXPECT_EQ(x.stored().records.size(), 2u);
}

namespace {

// Two records share one id, and the active id is that shared one, so any lookup by id can match
// either of them; the third record has its own id.
Library libraryWithASharedRecordId() {
    Library library;
    const Uuid shared = Uuid::random();
    library.records.emplace_back(shared, "甲", Forest{Thought("甲的节点")}, Date{1});
    library.records.emplace_back(shared, "乙", Forest{Thought("乙的节点")}, Date{2});
    library.records.emplace_back(Uuid::random(), "丙", Forest{Thought("丙的节点")}, Date{3});
    library.active = shared;
    return library;
}

// Waits for the window to be active because the keys go to its window handle, then presses Tab and
// sends each character as its own key click; the tests read the text back as a new child of the
// first root.
void typeIntoANewChild(App& app, const char* text) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Tab);
    for (const char* c = text; *c; ++c)
        QTest::keyClick(app.window->windowHandle(), *c);
}

} // namespace

TEST(HostileStore, RecordsSharingAnIdEachKeepTheirOwnNodes) {
    AppHarness h;
    const Library library = libraryWithASharedRecordId();
    h.writeStorageFile("library.json", encodeLibrary(library));

    App& app = h.launch();
    // The edit made after launch must land in the first record only; the second keeps its nodes
    // and its updated date although it carries the same id.
    EXPECT_EQ(app.roots, library.records[0].roots);
    typeIntoANewChild(app, "edit");
    app.applicationWillTerminate();
    Library stored = decodeLibrary(h.readLibraryFile());
    ASSERT_EQ(stored.records.size(), 3u);
    ASSERT_EQ(stored.records[0].roots.size(), 1u);
    EXPECT_EQ(stored.records[0].roots[0].text, "甲的节点");
    ASSERT_EQ(stored.records[0].roots[0].children.size(), 1u);
    EXPECT_EQ(stored.records[0].roots[0].children[0].text, "edit");
    EXPECT_EQ(stored.records[1].id, library.records[0].id);
    EXPECT_EQ(stored.records[1].roots, library.records[1].roots);
    EXPECT_EQ(stored.records[1].updated, library.records[1].updated);
    const Forest first = stored.records[0].roots;

    // The second row opens the record every save writes to, the first; the second stays.
    app.openRecord(1);
    EXPECT_EQ(app.roots, first);
    // After a save from here, the file's second record still holds its original forest.
    app.save();
    EXPECT_EQ(decodeLibrary(h.readLibraryFile()).records[1].roots, library.records[1].roots);

    // Deleting the first moves only it to the bin; the second, with the same id, opens.
    app.deleteRecord(library.active);
    // Deleting by the shared id takes out only the first record, leaving two, and the App now
    // shows the former second one; saving from it writes that same forest back.
    stored = decodeLibrary(h.readLibraryFile());
    ASSERT_EQ(stored.records.size(), 2u);
    EXPECT_EQ(stored.records[0].roots, library.records[1].roots);
    EXPECT_EQ(app.roots, library.records[1].roots);
    app.save();
    EXPECT_EQ(decodeLibrary(h.readLibraryFile()).records[0].roots, library.records[1].roots);

    // Restored, it takes a fresh id beside the record that still has its old one.
    ASSERT_TRUE(fs::is_directory(app.trashFolder()));
    // The bin holds the one deleted record; restoring it puts it first again with the edited
    // forest, under an id that differs from the shared one, while the other two records keep their
    // order.
    const fs::path binFile = fs::directory_iterator(app.trashFolder())->path();
    app.restoreRecord(binFile);
    stored = decodeLibrary(h.readLibraryFile());
    ASSERT_EQ(stored.records.size(), 3u);
    EXPECT_EQ(stored.records[0].roots, first);
    EXPECT_NE(stored.records[0].id, library.active);
    EXPECT_EQ(stored.records[1].roots, library.records[1].roots);
    EXPECT_EQ(stored.records[2].roots, library.records[2].roots);
}

TEST(HostileStore, NodesSharingAnIdAreChangedOneAtATime) {
    // P(D1), D2, where D1 and D2 share one id: each command reaches D1 and leaves D2 alone.
    AppHarness h;
    Thought d1("一"), d2("二"), p("P");
    // Giving d2 the id of d1 before d1 is placed under p yields the tree P(D1), D2 with one id on
    // two nodes.
    d2.id = d1.id;
    p.children = {d1};
    Library library;
    library.records.emplace_back(Uuid::random(), "图", Forest{p, d2}, Date{1});
    library.active = library.records[0].id;
    h.writeStorageFile("library.json", encodeLibrary(library));
    App& app = h.launch();

    // storeNote, promote and deleteNode each reach D1, the node under P, and D2 is never given a
    // note.
    app.storeNote(d1.id, app.active, "笔记");
    EXPECT_EQ(app.roots[0].children[0].note, "笔记");
    EXPECT_FALSE(app.roots[1].note);

    app.selected = d1.id;
    app.promote(); // P, D1, D2
    ASSERT_EQ(app.roots.size(), 3u);
    EXPECT_TRUE(app.roots[0].children.empty());
    EXPECT_EQ(app.roots[1].text, "一");
    EXPECT_EQ(app.roots[2].text, "二");

    app.selected = d1.id;
    app.deleteNode(); // P, D2
    ASSERT_EQ(app.roots.size(), 2u);
    EXPECT_EQ(app.roots[1].text, "二");
    EXPECT_FALSE(app.roots[1].note);

    // The id's field is the first node's, so typing there reaches the node it shows.
    app.undoAction();
    // After the undo, the field registered under the shared id shows "一", the text of D1.
    EXPECT_EQ(app.fields.at(d1.id)->stringValue().toStdString(), "一");
    // The saved forest has three roots again, with D2 last and equal to the node as it was
    // written.
    app.save();
    const Forest stored = decodeLibrary(h.readLibraryFile()).records[0].roots;
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2], d2);
}

TEST(HostileStore, ALinkedLibraryStaysALinkAndItsTargetGetsTheSave) {
    // The library file is a relative symlink three levels up to a Synced folder outside the
    // storage. After a save it must still be a link with the same target, the target must hold the
    // new child, and the Synced folder must contain only library.json, so no extra file is left
    // there.
    AppHarness h;
    const fs::path synced = h.home / "Synced" / "library.json";
    Library library;
    library.records.emplace_back(Uuid::random(), "同步", Forest{Thought("远处")}, Date{1});
    library.active = library.records[0].id;
    createFolders(synced.parent_path());
    writeFileAtomically(synced, encodeLibrary(library));
    createFolders(h.storage());
    fs::create_symlink("../../../Synced/library.json", h.libraryFile());

    App& app = h.launch();
    EXPECT_EQ(app.roots, library.records[0].roots);
    typeIntoANewChild(app, "linked");
    app.save();
    h.finishSaves();
    EXPECT_TRUE(fs::is_symlink(h.libraryFile()));
    EXPECT_EQ(fs::read_symlink(h.libraryFile()), "../../../Synced/library.json");
    Library stored = decodeLibrary(readWholeFile(synced));
    ASSERT_EQ(stored.records[0].roots[0].children.size(), 1u);
    EXPECT_EQ(stored.records[0].roots[0].children[0].text, "linked");
    EXPECT_EQ(std::distance(fs::directory_iterator(synced.parent_path()), fs::directory_iterator()),
              1);

    // Once the target is gone, a save fails and the link stays as it was.
    fs::remove(synced);
    // With the target removed, the save reports failure in the status, the link stays as it was,
    // and no file appears at the target path.
    app.save();
    h.finishSaves();
    EXPECT_EQ(app.status->text().toStdString().rfind("保存失败：", 0), 0u);
    EXPECT_TRUE(fs::is_symlink(h.libraryFile()));
    EXPECT_FALSE(fs::exists(synced));
}

TEST(HostileStore, AStorageFolderThatCannotBeLookedIntoStopsTheLaunch) {
    // A storage folder that is a link to itself: every look inside it fails with ELOOP.
    AppHarness h;
    // Only the parent is created, because the storage path itself is the link.
    createFolders(h.storage().parent_path());
    fs::create_symlink("Quiverfen", h.storage());

    // The launch must stop with one alert saying library.json could not be read; afterwards the
    // link keeps its target and the parent folder holds only that link.
    App& app = h.launch();
    EXPECT_FALSE(app.window);
    ASSERT_EQ(h.services.alerts.size(), 1u);
    EXPECT_EQ(h.services.alerts[0].message.toStdString(), "未能读取记录");
    EXPECT_TRUE(h.services.alerts[0].informativeText.contains("未能读取“library.json”："))
        << h.services.alerts[0].informativeText.toStdString();
    app.applicationWillTerminate();
    EXPECT_EQ(fs::read_symlink(h.storage()), "Quiverfen");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(h.storage().parent_path()), fs::directory_iterator()),
        1);
}
