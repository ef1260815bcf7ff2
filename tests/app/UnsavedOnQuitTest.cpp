// The way out: a save that falls short is tried once more. What still is not in library.json
// is named on standard error once the window has gone, and while it is there the user may go
// back to the map with every edit.
#include "AppHarness.hpp"

#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/DeepNesting.hpp"
#include "support/SystemCalls.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace pondril;
using pondril::test::AppHarness;
namespace fs = std::filesystem;

TEST(UnsavedOnQuit, ASaveThatFallsShortIsTriedAgainAndWhatIsLostIsNamedOnStandardError) {
    // A folder in the place of library.json: putting the new file there fails.
    auto block = [](AppHarness& h) {
        fs::remove(h.libraryFile());
        fs::create_directory(h.libraryFile());
    };
    auto unblock = [](AppHarness& h) {
        fs::remove(h.libraryFile());
    };
    struct Case {
        const char* name;
        std::function<void(AppHarness&)> beforeQuitting;
        // Just before each attempt to put library.json in place, from the writer's thread.
        std::function<void(AppHarness&, int attempt)> atAttempt;
        std::string lossPart; // empty: nothing is said
        bool openMapSaved;
    };
    const std::vector<Case> cases = {
        {"the first attempt fails",
         {},
         [&](AppHarness& h, int attempt) { attempt == 1 ? block(h) : unblock(h); },
         "",
         true},
        {"every attempt fails", block, {}, "未能写入“library.json”", false},
        {"the open map nests too deep to be read back",
         [](AppHarness& h) { h.app->roots = test::nodeChain(maxNodeDepth + 1); },
         {},
         "“深”的节点嵌套超过 2500 层",
         false},
    };
    for (const Case& c : cases) {
        AppHarness h;
        Library library;
        library.records.emplace_back(Uuid::random(), "深", Forest{Thought("甲")}, Date{10});
        library.records.emplace_back(Uuid::random(), "浅", Forest{Thought("乙")}, Date{20});
        library.active = library.records[0].id;
        h.writeStorageFile("library.json", encodeLibrary(library));
        App& app = h.launch();
        app.roots[0].text = "甲改";
        app.records[1].title = "浅改"; // a record that is not open
        if (c.beforeQuitting)
            c.beforeQuitting(h);

        std::atomic<int> attempts = 0;
        {
            test::CallWatch watch([&](const std::string& call) {
                if (call.rfind("rename ", 0) != 0 || !call.ends_with("library.json"))
                    return;
                const int attempt = ++attempts;
                if (c.atAttempt)
                    c.atAttempt(h, attempt);
            });
            testing::internal::CaptureStderr();
            app.applicationWillTerminate();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(attempts, 2) << c.name;
        // The window may be gone: no alert may outlive it and hold the process.
        EXPECT_TRUE(h.services.alerts.empty()) << c.name;
        EXPECT_EQ(app.lastSaveFellShort(), !c.lossPart.empty()) << c.name;
        if (c.lossPart.empty()) {
            EXPECT_EQ(said, "") << c.name;
        } else {
            EXPECT_EQ(said.rfind("pondril: 有改动没能保存：", 0), 0u) << c.name << ": " << said;
            EXPECT_NE(said.find(c.lossPart), std::string::npos) << c.name << ": " << said;
        }
        if (!fs::is_regular_file(h.libraryFile()))
            continue; // no attempt got through
        Library stored = decodeLibrary(readWholeFile(h.libraryFile()));
        EXPECT_EQ(stored.records[1].title, "浅改") << c.name;
        EXPECT_EQ(stored.records[0].roots[0].text, c.openMapSaved ? "甲改" : "甲") << c.name;
    }
}

TEST(UnsavedOnQuit, ClosingTheWindowWithEditsNotSavedLetsTheUserGoBackToThem) {
    // A folder in the place of library.json: putting the new file there fails.
    struct Case {
        const char* name;
        std::vector<int> answers; // the buttons chosen in the alerts, in turn
        int freedAtAttempt;       // the file can be put in place from this attempt on; 0: never
        bool closes;
    };
    const std::vector<Case> cases = {
        {"取消 (Escape)", {2}, 0, false},
        {"仍然退出", {1}, 0, true},
        {"再试一次, once the disk took it", {0}, 3, true},
        {"再试一次, still failing, then 取消", {0, 2}, 0, false},
    };
    for (const Case& c : cases) {
        AppHarness h;
        App& app = h.launch();
        fs::remove(h.libraryFile());
        fs::create_directory(h.libraryFile());
        app.roots[0].text = "别丢";
        app.scheduleSave(); // typed just now
        for (int answer : c.answers)
            h.services.alertAnswers.push_back({answer, {}});

        std::atomic<int> attempts = 0;
        bool closes = false;
        {
            test::CallWatch watch([&](const std::string& call) {
                if (call.rfind("rename ", 0) == 0 && call.ends_with("library.json") &&
                    ++attempts == c.freedAtAttempt)
                    fs::remove(h.libraryFile());
            });
            closes = app.mayCloseWindow();
        }
        EXPECT_EQ(closes, c.closes) << c.name;
        ASSERT_EQ(h.services.alerts.size(), c.answers.size()) << c.name;
        const AlertRequest& alert = h.services.alerts[0];
        EXPECT_EQ(alert.message.toStdString(), "有改动没能保存") << c.name;
        EXPECT_EQ(alert.buttons, (QStringList{"再试一次", "仍然退出", "取消"})) << c.name;
        EXPECT_TRUE(alert.informativeText.contains("未能写入“library.json”")) << c.name;
        EXPECT_EQ(attempts, 2 * static_cast<int>(c.answers.size()) + (c.freedAtAttempt ? 1 : 0))
            << c.name;
        if (c.freedAtAttempt) {
            EXPECT_EQ(decodeLibrary(h.readLibraryFile()).records[0].roots[0].text, "别丢");
            continue;
        }
        if (c.closes)
            continue;
        // Back at the map: the edit is kept, the status line says why it is not saved, and
        // once the disk takes it again Ctrl+S saves it.
        EXPECT_EQ(app.roots[0].text, "别丢") << c.name;
        EXPECT_EQ(app.status->text().toStdString().rfind("保存失败：", 0), 0u) << c.name;
        fs::remove(h.libraryFile());
        // The offscreen platform has no window manager to hand the keyboard back to the window.
        app.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
        QTest::keyClick(app.window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(decodeLibrary(h.readLibraryFile()).records[0].roots[0].text, "别丢") << c.name;
        EXPECT_EQ(app.status->text().toStdString().rfind("已保存到本机 · ", 0), 0u) << c.name;
    }
}
