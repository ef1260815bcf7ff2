#include "model/FileIO.hpp"
#include "model/Error.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(FileIO, NewFilesAppearWholeAndDurableAtTheFlush) {
    test::TempDir dir;
    FileSystemFlush durable(dir.path());
    writeNewFile(dir / "a.png", "picture");
    writeFileAtomically(dir / "b.json", "{}", Durability::atFlush);
    // A name already taken is never overwritten by a new file.
    EXPECT_THROW(writeNewFile(dir / "a.png", "other"), Error);
    EXPECT_THROW(writeNewFile(dir / "missing" / "c.png", "x"), Error);
    durable.flush();
    EXPECT_EQ(readWholeFile(dir / "a.png"), "picture");
    EXPECT_EQ(readWholeFile(dir / "b.json"), "{}");
    EXPECT_EQ(fs::status(dir / "a.png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // Nothing but the two files: no temporary is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    EXPECT_THROW(FileSystemFlush(dir / "missing"), Error);
}
