// Start-up with a library.json that no version of the program wrote.
#include "AppHarness.hpp"

#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/DeepNesting.hpp"

#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace pondril;
using pondril::test::AppHarness;
namespace fs = std::filesystem;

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
    while (!deepest->children.empty())
        deepest = &deepest->children[0];
    deepest->text = "最深处";
    first.save();
    Forest saved = first.roots;

    h.app.reset();
    App& second = h.launch();
    ASSERT_TRUE(second.window);
    EXPECT_TRUE(h.services.alerts.empty());
    EXPECT_EQ(second.roots, saved);
    EXPECT_EQ(decodeLibrary(h.readLibraryFile()).records[1].roots, library.records[1].roots);
}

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

TEST(HostileStore, HostileLibraryStopsTheLaunchAndStaysAsItWas) {
    const std::string id = "0F8E3B52-6C1D-4E7A-9B2F-1A2B3C4D5E6F";
    const std::string record = R"({"id":")" + id + R"(","title":"T","roots":[],"updated":1})";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* descriptionPart;
    };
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

        app.applicationWillTerminate();
        EXPECT_EQ(fs::symlink_status(h.libraryFile()).type(), before) << c.name;
        if (before == fs::file_type::regular) {
            EXPECT_EQ(h.readLibraryFile(), content) << c.name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(h.storage()), fs::directory_iterator()), 1)
            << c.name;
    }
}
