#include "AppHarness.hpp"

#include "model/FileIO.hpp"
#include "model/LibraryWriter.hpp"
#include "model/ModelJson.hpp"

#include "editor/MapScrollView.hpp"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace pondril;
using pondril::test::AppHarness;
namespace fs = std::filesystem;

namespace {

Library storedLibrary(const AppHarness& h) {
    return decodeLibrary(h.readLibraryFile());
}

// The status line once the saves asked for have ended.
std::string statusText(const AppHarness& h) {
    h.finishSaves();
    return h.app->status->text().toStdString();
}

const std::string savedSuffix = "    |    单击选中 · Delete 删除 · Ctrl+Z 恢复 · 双击编辑";

// Shows the launched App's window, and gives a reader of the open map's first text as the file
// holds it once the writer is done with what it was given; a write held back stays held.
std::function<std::string()> showMapAndReadTheFile(AppHarness& h) {
    h.app->window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(h.app->window));
    h.finishSaves();
    return [&h] {
        h.app->libraryWriter->wait();
        return decodeLibrary(readWholeFile(h.libraryFile())).records[0].roots[0].text;
    };
}

} // namespace

TEST(Store, FirstLaunchWritesTheFirstRecord) {
    AppHarness h;
    App& app = h.launch();
    ASSERT_TRUE(app.window);
    EXPECT_TRUE(app.window->isVisible());
    Library stored = storedLibrary(h);
    ASSERT_EQ(stored.records.size(), 1u);
    EXPECT_EQ(stored.records[0].title, "我的第一份思维图");
    EXPECT_FALSE(stored.records[0].created.has_value());
    ASSERT_EQ(stored.records[0].roots.size(), 1u);
    EXPECT_EQ(stored.records[0].roots[0].text, "此刻，我想……");
    EXPECT_EQ(stored.active, stored.records[0].id);
    EXPECT_EQ(app.selected, stored.records[0].roots[0].id);
    EXPECT_EQ(statusText(h), "已保存到本机 · 我的第一份思维图" + savedSuffix);
}

TEST(Store, LegacyFileBecomesTheFirstRecordAndStaysUntouched) {
    for (bool empty : {false, true}) {
        AppHarness h;
        Notebook legacy;
        if (!empty)
            legacy.roots = {Thought("旧念头"), Thought("second")};
        Record carrier(Uuid::random(), "x", legacy.roots, Date{});
        std::string bytes = R"({"roots":)" + encodeThoughts(legacy.roots) + "}";
        h.writeStorageFile("thoughts.json", bytes);

        h.launch();
        Library stored = storedLibrary(h);
        ASSERT_EQ(stored.records.size(), 1u);
        EXPECT_EQ(stored.records[0].title, "我的第一份思维图");
        EXPECT_EQ(stored.records[0].roots, legacy.roots);
        EXPECT_EQ(readWholeFile(h.storage() / "thoughts.json"), bytes);
    }
}

TEST(Store, UnreadableFilesStopTheLaunchAndStayExactlyAsTheyWere) {
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        const char* descriptionPart;
    };
    const std::vector<Case> cases = {
        {"not json", "library.json", "{\"records\":[", ""},
        {"no records", "library.json",
         R"({"records":[],"active":"11111111-2222-4333-8444-555555555555"})", "Quiverfen 错误 1"},
        {"bad legacy", "thoughts.json", R"({"roots":[{"id":"x"}]})", ""},
    };
    for (const auto& c : cases) {
        AppHarness h;
        h.writeStorageFile(c.file, c.bytes);
        App& app = h.launch();
        EXPECT_FALSE(app.window) << c.name;
        ASSERT_EQ(h.services.alerts.size(), 1u) << c.name;
        const AlertRequest& alert = h.services.alerts[0];
        EXPECT_EQ(alert.message.toStdString(), "未能读取记录");
        EXPECT_TRUE(alert.informativeText.startsWith(
            "原文件已保留，未覆盖。请先备份 Library/Application Support/Quiverfen 中的文件。\n"));
        EXPECT_GT(alert.informativeText.size(), 60);
        EXPECT_TRUE(alert.informativeText.contains(c.descriptionPart)) << c.name;
        EXPECT_EQ(h.services.terminateRequests, 1);

        app.applicationWillTerminate();
        EXPECT_EQ(readWholeFile(h.storage() / c.file), c.bytes) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(h.storage()), fs::directory_iterator()), 1)
            << c.name;
    }
}

TEST(Store, UnknownActiveOpensTheFirstRecord) {
    AppHarness h;
    Library library;
    library.records.emplace_back(Uuid::random(), "一", Forest{Thought("a")}, Date{5});
    library.records.emplace_back(Uuid::random(), "二", Forest{Thought("b")}, Date{6});
    library.active = Uuid::random();
    h.writeStorageFile("library.json", encodeLibrary(library));

    App& app = h.launch();
    EXPECT_EQ(app.active, library.records[0].id);
    EXPECT_EQ(app.roots, library.records[0].roots);
    Library stored = storedLibrary(h);
    EXPECT_EQ(stored.active, library.records[0].id);
    // Nothing changed, so neither record's date moved.
    EXPECT_EQ(stored.records[0].updated, Date{5});
    EXPECT_EQ(stored.records[1].updated, Date{6});
}

TEST(Store, UpdatedMovesOnlyWhenTheOpenMapChanged) {
    AppHarness h;
    App& app = h.launch();
    Date first = storedLibrary(h).records[0].updated;
    app.save();
    app.save();
    EXPECT_EQ(storedLibrary(h).records[0].updated, first);

    app.roots[0].text = "改过";
    AppHarness::wait(5);
    app.save();
    Library stored = storedLibrary(h);
    EXPECT_GT(stored.records[0].updated, first);
    EXPECT_EQ(stored.records[0].roots[0].text, "改过");
}

TEST(Store, FailedSaveKeepsChangesAndTheNextSaveSucceeds) {
    AppHarness h;
    // A plain file where the storage folder should be.
    fs::create_directories(h.home / "Library" / "Application Support");
    writeFileAtomically(h.storage(), "blocker");

    App& app = h.launch();
    ASSERT_TRUE(app.storageReady);
    EXPECT_EQ(statusText(h).rfind("保存失败：", 0), 0u) << statusText(h);
    EXPECT_GT(statusText(h).size(), std::string("保存失败：").size());

    app.roots[0].text = "还在";
    app.save();
    EXPECT_EQ(statusText(h).rfind("保存失败：", 0), 0u);
    EXPECT_EQ(app.records[0].roots[0].text, "还在");

    fs::remove(h.storage());
    app.save();
    EXPECT_EQ(statusText(h), "已保存到本机 · 我的第一份思维图" + savedSuffix);
    EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "还在");
}

TEST(Store, DebouncedSaveWritesOnceAfterTheLastKeystroke) {
    AppHarness h;
    App& app = h.launch();
    std::string before = h.readLibraryFile();
    for (const char* text : {"a", "ab", "abc"}) {
        app.roots[0].text = text;
        app.scheduleSave();
        EXPECT_EQ(statusText(h), "正在保存…");
        AppHarness::wait(100);
        EXPECT_EQ(h.readLibraryFile(), before);
    }
    AppHarness::wait(250);
    EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "abc");
    EXPECT_EQ(statusText(h), "已保存到本机 · 我的第一份思维图" + savedSuffix);
}

TEST(Store, TerminationSavesAtOnceAndThePendingSaveNeverRuns) {
    AppHarness h;
    App& app = h.launch();
    app.roots[0].text = "quit";
    app.scheduleSave();
    h.holdSaves(150); // a slow disk: the way out still ends with the file written
    app.applicationWillTerminate();
    // Read as the process ends, without waiting for anything.
    EXPECT_EQ(decodeLibrary(readWholeFile(h.libraryFile())).records[0].roots[0].text, "quit");
    EXPECT_FALSE(app.pendingSave);

    // The save that termination made is the last one: a later change stays unwritten.
    app.roots[0].text = "after";
    AppHarness::wait(350);
    EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "quit");
}

// The status line of the raw App, read without waiting for the saves.
std::string statusNow(const App& app) {
    return app.status->text().toStdString();
}

TEST(Store, ASlowWriteLeavesTheStatusLineToTheTypingThatFollows) {
    AppHarness h;
    App& app = h.launch();
    const std::string saved = "已保存到本机 · 我的第一份思维图" + savedSuffix;
    app.status->setText("选中了节点");
    h.holdSaves();
    app.roots[0].text = "一";
    app.save();
    app.sendWrite(); // to the writer now, not once the map is still
    EXPECT_EQ(statusNow(app), "选中了节点") << "nothing is saved yet";
    app.roots[0].text = "一二";
    app.scheduleSave();
    h.releaseSaves();
    AppHarness::wait(100); // the first write ends; the typing's save still waits
    EXPECT_EQ(decodeLibrary(readWholeFile(h.libraryFile())).records[0].roots[0].text, "一");
    EXPECT_EQ(statusNow(app), "正在保存…");

    // The debounced write is slow too, and the user types on meanwhile.
    h.holdSaves();
    AppHarness::wait(250);
    app.roots[0].text = "一二三";
    app.scheduleSave();
    h.releaseSaves();
    AppHarness::wait(100);
    EXPECT_EQ(decodeLibrary(readWholeFile(h.libraryFile())).records[0].roots[0].text, "一二");
    EXPECT_EQ(statusNow(app), "正在保存…");
    AppHarness::wait(250);
    EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "一二三");
    EXPECT_EQ(statusText(h), saved);
}

TEST(Store, TheStatusLineTellsTheLastOfTwoSaves) {
    struct Case {
        const char* name;
        bool firstFails, secondFails;
    };
    for (const Case& c : std::vector<Case>{{"fails, then saves", true, false},
                                           {"saves, then fails", false, true}}) {
        AppHarness h;
        App& app = h.launch();
        h.finishSaves();
        // A folder where library.json should be: the rename over it fails.
        auto blockFile = [&](bool block) {
            fs::remove(h.libraryFile());
            if (block)
                fs::create_directory(h.libraryFile());
        };
        app.status->setText("别的");
        blockFile(c.firstFails);
        app.roots[0].text = "一";
        app.save();
        app.sendWrite();
        app.libraryWriter->wait(); // written, or failed; not shown yet
        h.holdSaves();
        blockFile(c.secondFails);
        app.roots[0].text = "二";
        app.save();
        app.sendWrite();
        AppHarness::wait(30); // the first outcome arrives while the second write waits
        EXPECT_EQ(statusNow(app), "别的") << c.name << ": the older outcome is not shown";
        h.releaseSaves();
        const std::string status = statusText(h);
        if (c.secondFails) {
            EXPECT_EQ(status.rfind("保存失败：", 0), 0u) << c.name << ": " << status;
            EXPECT_TRUE(fs::is_directory(h.libraryFile())) << c.name;
        } else {
            EXPECT_EQ(status, "已保存到本机 · 我的第一份思维图" + savedSuffix) << c.name;
            EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "二") << c.name;
        }
        EXPECT_EQ(app.records[0].roots[0].text, "二") << c.name << ": kept in memory";
    }
}

TEST(Store, QuickSavesLeaveTheFileWithTheLastOne) {
    for (bool slowDisk : {false, true}) {
        AppHarness h;
        App& app = h.launch();
        if (slowDisk)
            h.holdSaves();
        for (const char* text : {"先", "后", "最后"}) {
            app.roots[0].text = text;
            app.save();
        }
        h.releaseSaves();
        EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "最后") << slowDisk;
        EXPECT_EQ(statusText(h), "已保存到本机 · 我的第一份思维图" + savedSuffix);
    }
}

// An edit's save is handed to the writer once the map has been still for a moment, so that
// encoding a big map does not slow the paint of the edit; a wait for the saves sends it at once.
TEST(Store, AnEditsSaveIsWrittenOnceTheMapIsStill) {
    AppHarness h;
    App& app = h.launch();
    const auto stored = showMapAndReadTheFile(h);
    const std::string before = stored();

    app.roots[0].text = "画后";
    app.save();
    app.scroll->viewport()->repaint();
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == "画后"; }, 2000));

    // The map painting on and on holds the write back a second at most.
    app.roots[0].text = "不停地画";
    app.save();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            app.scroll->viewport()->repaint();
            return stored() == "不停地画";
        },
        3000));

    app.roots[0].text = "等着";
    app.save();
    h.finishSaves();
    EXPECT_EQ(decodeLibrary(readWholeFile(h.libraryFile())).records[0].roots[0].text, "等着");
}

// A held key saves many times a second; its writes are held back while the map paints, but
// never longer than a moment after the first save the file does not hold yet.
TEST(Store, SavesThatFollowEachOtherDoNotHoldTheWriteBack) {
    AppHarness h;
    App& app = h.launch();
    const auto stored = showMapAndReadTheFile(h);
    const std::string before = stored();

    // Autorepeat: a save and a paint every 20 ms, for 1.2 s.
    std::vector<std::string> written; // each text the file held, in turn
    std::optional<qint64> firstWritten;
    QElapsedTimer clock;
    clock.start();
    for (int key = 0; clock.elapsed() < 1200; ++key) {
        app.roots[0].text = "键" + std::to_string(key);
        app.save();
        app.scroll->viewport()->repaint();
        QTest::qWait(20);
        const std::string now = stored();
        if (now != before && (written.empty() || written.back() != now))
            written.push_back(now);
        if (now != before && !firstWritten)
            firstWritten = clock.elapsed();
    }
    ASSERT_TRUE(firstWritten) << "nothing was written while the key was held";
    EXPECT_LT(*firstWritten, 600);
    EXPECT_GE(written.size(), 3u);
}

// Until the write of a change has landed, the status line does not say saved: after a short
// grace (which later saves do not move) it says "正在保存…", and once the write is in the file
// it says saved again. A command that set its own text after asking keeps it.
TEST(Store, TheStatusLineSaysSavingUntilTheWriteHasLanded) {
    AppHarness h;
    App& app = h.launch();
    h.finishSaves();
    const std::string saved = "已保存到本机 · 我的第一份思维图" + savedSuffix;
    ASSERT_EQ(statusNow(app), saved);

    // A disk slow to answer, and a key held: a save every 50 ms.
    h.holdSaves();
    QElapsedTimer clock;
    clock.start();
    app.roots[0].text = "一";
    app.save();
    EXPECT_EQ(statusNow(app), saved) << "a moment's grace spares a flicker on a fast disk";
    for (const char* text : {"一二", "一二三", "一二三四", "一二三四五"}) {
        AppHarness::wait(50);
        app.roots[0].text = text;
        app.save();
    }
    AppHarness::wait(static_cast<int>(std::max<qint64>(0, 300 - clock.elapsed())));
    EXPECT_EQ(statusNow(app), "正在保存…");
    EXPECT_EQ(decodeLibrary(readWholeFile(h.libraryFile())).records[0].roots[0].text,
              "此刻，我想……");
    h.releaseSaves();
    EXPECT_EQ(statusText(h), saved);
    EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "一二三四五");

    h.holdSaves();
    app.roots[0].text = "复制之后";
    app.save();
    app.status->setText("已复制选中分支 · 粘贴到节点下方或画布空白处");
    AppHarness::wait(300);
    EXPECT_EQ(statusNow(app), "已复制选中分支 · 粘贴到节点下方或画布空白处");
    h.releaseSaves();
    EXPECT_EQ(statusText(h), "已复制选中分支 · 粘贴到节点下方或画布空白处");
    EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "复制之后");
}

TEST(Store, ALaunchRemovesWhatAKilledWriteOfTheLibraryLeft) {
    AppHarness h;
    Library library;
    library.records.emplace_back(Uuid::random(), "一", Forest{Thought("a")}, Date{5});
    library.active = library.records[0].id;
    h.writeStorageFile("library.json", encodeLibrary(library));
    const std::string safetyCopy = "before-import-" + Uuid::random().toString() + ".json";
    const std::vector<std::string> leftovers = {".library.json.a1B2c3",
                                                "." + safetyCopy + ".Zz9Yy8"};
    // Hidden files that no write of the program makes, and the program's own files.
    const std::vector<std::string> kept = {".library.json.toolong",
                                           ".thoughts.json.a1B2c3",
                                           ".notes.txt.a1B2c3",
                                           ".before-import-x.json.a1B2c3",
                                           safetyCopy,
                                           "thoughts.json"};
    for (const auto& name : leftovers)
        h.writeStorageFile(name, "{\"records\":[");
    for (const auto& name : kept)
        h.writeStorageFile(name, "mine");

    h.launch();
    for (const auto& name : leftovers)
        EXPECT_FALSE(fs::exists(h.storage() / name)) << name;
    for (const auto& name : kept)
        EXPECT_EQ(readWholeFile(h.storage() / name), "mine") << name;
    EXPECT_EQ(storedLibrary(h).records[0].roots[0].text, "a");
}

TEST(Store, PreviewWritesNothingAndLeavesTheStatus) {
    AppHarness h;
    App& app = h.launch();
    std::string before = h.readLibraryFile();
    app.status->setText("预览中");
    app.deletedPath = h.storage() / "RecentlyDeleted" / "x.json";
    app.roots[0].text = "不应写入";
    app.save();
    EXPECT_EQ(h.readLibraryFile(), before);
    EXPECT_EQ(statusText(h), "预览中");
}

TEST(Store, AssigningSelectedCollapsesTheSelection) {
    AppHarness h;
    App& app = h.make();
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    app.selected = a;
    app.selectedIDs = {a, b, c};
    app.selected = b;
    EXPECT_EQ(app.selectedIDs, std::set<Uuid>{b});
    app.selected = std::nullopt;
    EXPECT_TRUE(app.selectedIDs.empty());
}
