#include "model/FileIO.hpp"
#include "model/Error.hpp"
#include "support/ChildProcess.hpp"
#include "support/SystemCalls.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <vector>

using namespace pondril;
namespace fs = std::filesystem;

TEST(FileIO, AtomicWriteReplacesAndLeavesNoTemporary) {
    test::TempDir dir;
    fs::path target = dir / "library.json";
    writeFileAtomically(target, "first");
    writeFileAtomically(target, "second");
    EXPECT_EQ(readWholeFile(target), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileIO, FailedWriteKeepsTheOldFile) {
    test::TempDir dir;
    fs::path target = dir / "library.json";
    writeFileAtomically(target, "old");
    // A folder in the way of the rename: the write must fail and leave nothing else behind.
    fs::path blocked = dir / "sub";
    fs::create_directories(blocked / "library.json" / "x");
    EXPECT_THROW(writeFileAtomically(blocked / "library.json", "new"), Error);
    EXPECT_EQ(std::distance(fs::directory_iterator(blocked), fs::directory_iterator()), 1);

    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) { // root writes anywhere
        EXPECT_THROW(writeFileAtomically(target, "new"), Error);
    }
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readWholeFile(target), "old");
}

TEST(FileIO, ReadingAFolderOrMissingFileFails) {
    test::TempDir dir;
    EXPECT_THROW(readWholeFile(dir.path()), Error);
    EXPECT_THROW(readWholeFile(dir / "missing"), Error);
}

TEST(FileIO, CreateFoldersFailsOnAPlainFileInTheWay) {
    test::TempDir dir;
    writeFileAtomically(dir / "plain", "x");
    EXPECT_THROW(createFolders(dir / "plain" / "inner"), Error);
    createFolders(dir / "a" / "b");
    createFolders(dir / "a" / "b");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
}

TEST(FileIO, OnlyAMissingEntryCountsAsAbsent) {
    test::TempDir dir;
    writeFileAtomically(dir / "plain", "x");
    fs::create_symlink(dir / "gone", dir / "dangling");
    fs::create_symlink(dir / "loop", dir / "loop");
    struct Case {
        const char* what;
        fs::path path;
        std::optional<bool> exists; // none: the look fails
    };
    const std::vector<Case> cases = {
        {"file", dir / "plain", true},
        {"missing", dir / "missing", false},
        {"under a plain file", dir / "plain" / "library.json", false},
        {"dangling link", dir / "dangling", true},
        {"link loop", dir / "loop", true},
        {"under a link loop", dir / "loop" / "library.json", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.exists) {
            EXPECT_EQ(entryExists(c.path), *c.exists) << c.what;
        } else {
            EXPECT_THROW(entryExists(c.path), Error) << c.what;
        }
    }
}

TEST(FileIO, AFolderWithoutSearchPermissionIsNoEmptyFolder) {
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    fs::path folder = dir / "Quiverfen";
    createFolders(folder);
    writeFileAtomically(folder / "library.json", "{}");
    fs::permissions(folder, fs::perms(0644)); // readable, not searchable

    // Run as a user, so that the permission applies also when the tests run as root.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test::becomeUnprivileged())
            ::_exit(3);
        try {
            entryExists(folder / "library.json");
            ::_exit(1);
        } catch (const Error& error) {
            ::_exit(error.code() == EACCES ? 0 : 2);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken for absent, 2: another error, 3: no user";
}

TEST(FileIO, AWriteThroughALinkReplacesItsTarget) {
    test::TempDir dir;
    fs::create_directories(dir / "synced");
    writeFileAtomically(dir / "synced" / "library.json", "old");
    fs::create_directories(dir / "store");
    fs::create_symlink("../synced/library.json", dir / "store" / "library.json");
    fs::create_symlink(dir / "store" / "library.json", dir / "chain");

    writeFileAtomically(dir / "store" / "library.json", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "store" / "library.json"));
    EXPECT_EQ(readWholeFile(dir / "synced" / "library.json"), "new");
    writeFileAtomically(dir / "chain", "newer");
    EXPECT_TRUE(fs::is_symlink(dir / "chain"));
    EXPECT_EQ(readWholeFile(dir / "synced" / "library.json"), "newer");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "synced"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "store"), fs::directory_iterator()), 1);

    // A link that leads nowhere fails the write and stays as it was.
    fs::create_symlink(dir / "gone" / "library.json", dir / "dangling");
    EXPECT_THROW(writeFileAtomically(dir / "dangling", "lost"), Error);
    EXPECT_EQ(fs::read_symlink(dir / "dangling"), dir / "gone" / "library.json");
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(FileIO, NewFilesAppearWholeAndDurableAtTheFlush) {
    test::TempDir dir, elsewhere;
    writeFileAtomically(elsewhere / "map.mm", "<map/>");
    FileSystemFlush durable(dir.path());
    writeNewFile(dir / "a.png", "picture");
    writeFileAtomically(dir / "b.json", "{}", Durability::atFlush);
    // The same through the folder the flush holds open.
    durable.writeNewFile("c.png", "second");
    durable.copyNewFile(elsewhere / "map.mm", "d.mm");
    // A name already taken is never overwritten by a new file.
    EXPECT_THROW(writeNewFile(dir / "a.png", "other"), Error);
    EXPECT_THROW(durable.writeNewFile("c.png", "other"), Error);
    EXPECT_THROW(durable.copyNewFile(elsewhere / "map.mm", "a.png"), Error);
    EXPECT_THROW(writeNewFile(dir / "missing" / "c.png", "x"), Error);
    EXPECT_THROW(durable.writeNewFile("missing/c.png", "x"), Error);
    EXPECT_THROW(durable.copyNewFile(elsewhere / "gone.mm", "e.mm"), Error);
    EXPECT_THROW(durable.copyNewFile(elsewhere.path(), "f.mm"), Error);
    durable.flush();
    EXPECT_EQ(readWholeFile(dir / "a.png"), "picture");
    EXPECT_EQ(readWholeFile(dir / "b.json"), "{}");
    EXPECT_EQ(readWholeFile(dir / "c.png"), "second");
    EXPECT_EQ(readWholeFile(dir / "d.mm"), "<map/>");
    for (const char* name : {"a.png", "c.png", "d.mm"})
        EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read)
            << name;
    // Nothing but the four files: no temporary is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
    EXPECT_THROW(FileSystemFlush(dir / "missing"), Error);
}

namespace {

// A file of `size` bytes that are not all alike, so that a copy cut short cannot pass for whole.
void writePattern(const fs::path& file, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    writeFileAtomically(file, bytes);
}

std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(FileIO, ACopyAsksToGoOnEveryMiBAndAStoppedOneLeavesNothing) {
    test::TempDir dir, source;
    writePattern(source / "big.bin", (8 << 20) + 123);
    FileSystemFlush durable(dir.path());

    // Asked before every MiB at the latest: at least nine times for a little over 8 MiB.
    int asked = 0;
    durable.copyNewFile(source / "big.bin", "whole.bin", [&] { return ++asked, false; });
    EXPECT_GE(asked, 9);
    EXPECT_EQ(readWholeFile(dir / "whole.bin"), readWholeFile(source / "big.bin"));

    for (int stopAt : {1, 4}) { // before the first byte, and midway
        asked = 0;
        EXPECT_THROW(durable.copyNewFile(source / "big.bin", "stopped.bin",
                                         [&] { return ++asked == stopAt; }),
                     CopyCancelled)
            << stopAt;
        EXPECT_EQ(asked, stopAt);
        EXPECT_EQ(entryCount(dir.path()), 1u) << stopAt; // whole.bin alone
    }
}

TEST(FileIO, AFullDiskFailsACopyWithTheSystemsOwnMessageAndLeavesNothing) {
    test::TempDir dir, source;
    writePattern(source / "big.bin", 3 << 20);
    FileSystemFlush durable(dir.path());
    test::FullDisk full(dir.path(), 1 << 20);
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"copy", [&] { durable.copyNewFile(source / "big.bin", "copy.bin"); },
         "未能复制“big.bin”：No space left on device"},
        {"new file", [&] { durable.writeNewFile("new.bin", std::string(2 << 20, 'x')); },
         "未能写入“new.bin”：No space left on device"},
    };
    for (const Case& c : cases) {
        try {
            c.write();
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ENOSPC) << c.what;
            EXPECT_EQ(e.displayText(), c.message) << c.what;
        }
        EXPECT_EQ(entryCount(dir.path()), 0u) << c.what;
    }
}

namespace {

// A range of a file that a copy handed to the disk: where it begins and ends, and whether the
// call waited for it to be written.
struct WriteBack {
    std::string file;
    long long from = 0, to = 0;
    bool wait = false;
};

std::vector<WriteBack> writeBacks(const std::vector<std::string>& calls) {
    static const std::regex entry(R"(sync_file_range (.*) (\d+)\+(\d+)( wait)?)");
    std::vector<WriteBack> out;
    std::smatch m;
    for (const std::string& call : calls)
        if (std::regex_match(call, m, entry))
            out.push_back(
                {m[1], std::stoll(m[2]), std::stoll(m[2]) + std::stoll(m[3]), m[4].matched});
    return out;
}

} // namespace

TEST(FileIO, ACopyIsWrittenBackAsItIsMadeSoThatTheFlushFindsLittleLeft) {
    test::TempDir dir, source;
    // Two copies of 40 MiB (and a little): each is many pieces, and together they are more
    // than the disk's cache is left to hold.
    const std::size_t size = (40 << 20) + 5;
    writePattern(source / "a.bin", size);
    FileSystemFlush durable(dir.path());
    test::SystemCallLog log;
    durable.copyNewFile(source / "a.bin", "one.bin");
    durable.copyNewFile(source / "a.bin", "two.bin");
    const std::vector<std::string> beforeFlush = log.calls();
    durable.flush();
    EXPECT_EQ(readWholeFile(dir / "two.bin"), readWholeFile(source / "a.bin"));

    const std::vector<WriteBack> ranges = writeBacks(beforeFlush);
    std::vector<std::string> files;
    for (const WriteBack& r : ranges)
        if (std::find(files.begin(), files.end(), r.file) == files.end())
            files.push_back(r.file);
    ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(beforeFlush);
    for (const std::string& file : files) {
        // Each file is handed to the disk whole, piece by piece in order, and before a piece
        // goes the copy waits for all but the one before it: what is left in memory stays
        // small however big the file.
        std::set<std::pair<long long, long long>> unwaited;
        long long end = 0;
        int pieces = 0;
        for (const WriteBack& r : ranges) {
            if (r.file != file)
                continue;
            if (r.wait) {
                EXPECT_EQ(unwaited.erase({r.from, r.to}), 1u) << file << " at " << r.from;
                continue;
            }
            EXPECT_EQ(r.from, end) << file;
            EXPECT_LE(unwaited.size(), 1u) << file << " at " << r.from;
            unwaited.insert({r.from, r.to});
            end = r.to;
            ++pieces;
        }
        EXPECT_EQ(end, static_cast<long long>(size)) << file;
        EXPECT_GE(pieces, 3) << file;
    }
    // The disk's own cache is flushed along the way, not only at the end.
    EXPECT_NE(std::find_if(beforeFlush.begin(), beforeFlush.end(),
                           [&](const std::string& call) {
                               return call.rfind("fsync " + dir.path().string() + "/", 0) == 0;
                           }),
              beforeFlush.end())
        << ::testing::PrintToString(beforeFlush);
}
