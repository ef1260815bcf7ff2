// The program started as a process, as the desktop starts it, and ended by signal.
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/ChildProcess.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

constexpr int patience = 30000; // ms; a sanitizer build starts slowly

struct Home {
    test::TempDir dir;
    fs::path storage() const { return dir / "Library" / "Application Support" / "Quiverfen"; }
    std::vector<std::string> environment() const {
        return {"HOME=" + dir.path().string(), "XDG_CONFIG_HOME=" + (dir / ".config").string(),
                "QT_QPA_PLATFORM=offscreen"};
    }
};

} // namespace

TEST(ProgramProcess, EndingSignalsSaveWhatWasJustTyped) {
    struct Case {
        const char* name;
        std::vector<int> signals; // sent at once, one after the other
        std::size_t nodes;        // of the library the program starts on; 0: a first launch
    };
    const std::vector<Case> cases = {
        {"SIGTERM", {SIGTERM}, 0},
        {"SIGINT", {SIGINT}, 0},
        {"SIGHUP", {SIGHUP}, 0},
        {"a second SIGTERM during the save", {SIGTERM, SIGTERM}, 0},
        // The Tab's save of a large map is still being written when the signal comes.
        {"SIGTERM on a 30000-node map", {SIGTERM}, 30000},
    };
    for (const Case& c : cases) {
        Home home;
        Forest before{Thought("此刻，我想……")};
        if (c.nodes) {
            test::SyntheticOptions options;
            options.records = 1;
            options.nodes = c.nodes;
            Library library = test::syntheticLibrary(options);
            before = library.records[0].roots;
            createFolders(home.storage());
            writeFileAtomically(home.storage() / "library.json", encodeLibrary(library));
        }
        test::ChildProcess program(PONDRIL_PROGRAM_HARNESS, {"type"}, home.environment());
        // "term" is in the new node's field; its debounced save is a quarter second away.
        ASSERT_TRUE(program.waitForLine("typed", patience)) << c.name << ": " << program.output;
        for (int number : c.signals)
            program.signal(number);
        const int status = program.finish(patience);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        Library stored = decodeLibrary(readWholeFile(home.storage() / "library.json"));
        ASSERT_EQ(stored.records.size(), 1u) << c.name;
        ASSERT_EQ(stored.records[0].roots.size(), before.size()) << c.name;
        // The new node is the first node's last child.
        const Forest& children = stored.records[0].roots[0].children;
        ASSERT_EQ(children.size(), before[0].children.size() + 1) << c.name;
        EXPECT_EQ(children.back().text, "term") << c.name;
    }
}

// A save that cannot be written on the way out: the process still ends, soon, says on standard
// error what was lost, and shows no alert that would hold it.
TEST(ProgramProcess, EndingSignalsEndTheProcessSoonWhenTheSaveCannotBeWritten) {
    struct Case {
        const char* name;
        const char* disk;  // "full": every write fails; "hung": no write ever ends
        int secondAfterMs; // a second SIGTERM this long after the first; 0: none
        int endedBy;       // the signal that ends the process; 0: it exits with status 1
        const char* said;  // on standard error
    };
    const std::vector<Case> cases = {
        {"a full disk", "full", 0, 0, "pondril: 有改动没能保存：未能写入“library.json”："},
        {"a disk that does not answer", "hung", 0, 0, "程序不再等待"},
        {"a second signal a second later", "hung", 1000, SIGTERM, "再次收到结束信号"},
    };
    for (const Case& c : cases) {
        Home home;
        test::ChildProcess program(PONDRIL_PROGRAM_HARNESS,
                                   {"type", "-", "-", "-", "-", c.disk, home.storage().string()},
                                   home.environment());
        ASSERT_TRUE(program.waitForLine("typed", patience)) << c.name << ": " << program.output;
        const auto asked = std::chrono::steady_clock::now();
        program.signal(SIGTERM);
        if (c.secondAfterMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.secondAfterMs));
            program.signal(SIGTERM);
        }
        const int status = program.finish(patience);
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
        if (c.secondAfterMs)
            EXPECT_LT(took, std::chrono::milliseconds(c.secondAfterMs + 1000)) << c.name;
        if (c.endedBy) {
            ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": " << program.output;
            EXPECT_EQ(WTERMSIG(status), c.endedBy) << c.name;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.name << ": " << program.output;
            EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
        }
        EXPECT_NE(program.output.find(c.said), std::string::npos) << c.name << program.output;
        EXPECT_EQ(program.output.find("alert"), std::string::npos) << c.name << program.output;
        // The file keeps what the launch wrote: one node, without the typed child.
        Library stored = decodeLibrary(readWholeFile(home.storage() / "library.json"));
        ASSERT_EQ(stored.records.size(), 1u) << c.name;
        EXPECT_TRUE(stored.records[0].roots.at(0).children.empty()) << c.name;
    }
}

TEST(ProgramProcess, AStorageFolderWithoutSearchPermissionStopsTheLaunchAndKeepsTheFile) {
    Home home;
    createFolders(home.storage());
    Library library;
    library.records.emplace_back(Uuid::random(), "真的记录", Forest{Thought("别丢")}, Date{7});
    library.active = library.records[0].id;
    const std::string bytes = encodeLibrary(library);
    writeFileAtomically(home.storage() / "library.json", bytes);
    for (const fs::path& folder : {home.dir.path(), home.storage().parent_path().parent_path(),
                                   home.storage().parent_path()})
        fs::permissions(folder, fs::perms(0755));
    fs::permissions(home.storage(), fs::perms(0644)); // listed, but nothing in it can be reached

    // As a user: root passes every permission check.
    test::ChildProcess program(PONDRIL_PROGRAM_HARNESS, {}, home.environment(), true);
    const int status = program.finish(patience);
    ASSERT_TRUE(WIFEXITED(status)) << program.output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << program.output;
    EXPECT_EQ(program.output.rfind("alert: 未能读取记录\n"
                                   "原文件已保留，未覆盖。请先备份 Library/Application Support/"
                                   "Quiverfen 中的文件。\n未能读取“library.json”：",
                                   0),
              0u)
        << program.output;
    EXPECT_EQ(program.output.find("typed"), std::string::npos);

    fs::permissions(home.storage(), fs::perms(0755));
    EXPECT_EQ(readWholeFile(home.storage() / "library.json"), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(home.storage()), fs::directory_iterator()), 1);
}

TEST(ProgramProcess, TheEndOfTheProgramStopsARunningBackupOrImportAtOnce) {
    struct Case {
        const char* name;
        const char* command; // "backup" or "import"
        const char* ending;  // "signal": SIGTERM from here; "quit", "close": from the program
    };
    const std::vector<Case> cases = {
        {"SIGTERM into a backup", "backup", "signal"},
        {"Ctrl+Q into a backup", "backup", "quit"},
        {"closing the window during a backup", "backup", "close"},
        {"SIGTERM into a backup import", "import", "signal"},
    };
    constexpr int into = 300; // ms into the copy
    for (const Case& c : cases) {
        Home home;
        // A 4 GiB attachment, all holes, to a disk that writes 50 MiB a second: over a minute.
        auto bigFile = [](const fs::path& folder) {
            createFolders(folder);
            writeFileAtomically(folder / "big.bin", "");
            fs::resize_file(folder / "big.bin", std::uintmax_t(4) << 30);
        };
        Thought root("此刻，我想……");
        root.attachments = std::vector<Attachment>{{Uuid::random(), "大文件", "big.bin", false}};
        Library library;
        library.records.emplace_back(Uuid::random(), "记录", Forest{root}, Date{7});
        library.active = library.records[0].id;
        const fs::path backups = home.dir / "backups", imported = home.dir / "in.pondrilbackup";
        const bool backup = std::string(c.command) == "backup";
        if (backup) {
            bigFile(home.storage() / "Attachments");
            createFolders(backups);
        } else {
            bigFile(imported / "Attachments");
            writeFileAtomically(imported / "library.json", encodeLibrary(library));
            library.records[0].roots[0].attachments.reset();
            createFolders(home.storage() / "Attachments");
        }
        writeFileAtomically(home.storage() / "library.json", encodeLibrary(library));
        const fs::path slow = backup ? backups : home.storage() / "Attachments";
        const fs::path chosen = backup ? backups / "b.pondrilbackup" : imported;

        test::ChildProcess program(PONDRIL_PROGRAM_HARNESS,
                                   {"type", c.command, chosen.string(), c.ending,
                                    std::to_string(into), "slow", slow.string()},
                                   home.environment());
        ASSERT_TRUE(program.waitForLine("copying", patience)) << c.name << ": " << program.output;
        std::chrono::steady_clock::time_point asked;
        if (std::string(c.ending) == "signal") {
            std::this_thread::sleep_for(std::chrono::milliseconds(into));
            asked = std::chrono::steady_clock::now();
            program.signal(SIGTERM);
        } else {
            ASSERT_TRUE(program.waitForLine("ending", patience)) << c.name;
            asked = std::chrono::steady_clock::now();
        }
        const int status = program.finish(patience);
        const auto took = std::chrono::steady_clock::now() - asked;
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": " << program.output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        EXPECT_LT(took, std::chrono::seconds(1)) << c.name;
        EXPECT_EQ(program.output.find("alert"), std::string::npos) << c.name << program.output;

        // Nothing of the copy is left: no staging folder, no backup, no stored file.
        if (backup)
            EXPECT_TRUE(fs::is_empty(backups)) << c.name;
        else
            EXPECT_TRUE(fs::is_empty(home.storage() / "Attachments")) << c.name;
        // The library holds what was typed, and no imported record.
        Library stored = decodeLibrary(readWholeFile(home.storage() / "library.json"));
        ASSERT_EQ(stored.records.size(), 1u) << c.name;
        ASSERT_EQ(stored.records[0].roots[0].children.size(), 1u) << c.name;
        EXPECT_EQ(stored.records[0].roots[0].children[0].text, "term") << c.name;
    }
}
