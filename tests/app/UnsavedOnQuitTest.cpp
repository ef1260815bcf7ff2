// The way out: a save that falls short is tried once more, and what still is not in
// library.json is named in an alert before the program ends.
#include "AppHarness.hpp"

#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/DeepNesting.hpp"
#include "support/SystemCalls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace pondril;
using pondril::test::AppHarness;
namespace fs = std::filesystem;

TEST(UnsavedOnQuit, ASaveThatFallsShortIsTriedAgainAndWhatIsLostIsNamed) {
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
        std::string alertPart; // empty: no alert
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
            app.applicationWillTerminate();
        }
        EXPECT_EQ(attempts, 2) << c.name;
        ASSERT_EQ(h.services.alerts.size(), c.alertPart.empty() ? 0u : 1u) << c.name;
        if (!c.alertPart.empty()) {
            EXPECT_EQ(h.services.alerts[0].message.toStdString(), "有改动没能保存") << c.name;
            EXPECT_TRUE(
                h.services.alerts[0].informativeText.contains(QString::fromStdString(c.alertPart)))
                << c.name << ": " << h.services.alerts[0].informativeText.toStdString();
        }
        if (!fs::is_regular_file(h.libraryFile()))
            continue; // no attempt got through
        Library stored = decodeLibrary(readWholeFile(h.libraryFile()));
        EXPECT_EQ(stored.records[1].title, "浅改") << c.name;
        EXPECT_EQ(stored.records[0].roots[0].text, c.openMapSaved ? "甲改" : "甲") << c.name;
    }
}
