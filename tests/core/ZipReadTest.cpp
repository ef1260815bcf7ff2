/*
 * Tests reading zip archives through zipRead and ZipArchive: the listing gives every entry name
 * with a newline after each, an entry is found only by its exact bytes, and anything that is not a
 * readable archive fails with code 42. The archives are built in a temporary folder with the test
 * helpers. zipReadLimit is checked as an exact bound: an entry of that size reads, and one byte
 * more fails with code 41. A highly compressed entry is read in a forked child, so that the
 * child's peak memory from wait4 shows the read stopping without inflating everything.
 */
#include "ImportTestSupport.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "support/TempDir.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

// Resident memory of this process, in KiB.
long residentKiB() {
    // The second field of statm counts resident pages. With 4096-byte pages each page is 4 KiB, so
    // 1000 resident pages give 4000 KiB.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

TEST(ZipRead, ListsNamesAndReadsEntriesByExactName) {
    test::TempDir dir;
    fs::path archive = dir / "map.xmind";
    test::writeZip(
        archive,
        {{"content.json", "[1]"}, {"resources/图 1.png", "PNG"}, {"empty.txt", ""}, {"dir/", ""}});
    EXPECT_EQ(zipRead(archive), "content.json\nresources/图 1.png\nempty.txt\ndir/\n");
    EXPECT_EQ(zipRead(archive, std::string("content.json")), "[1]");
    EXPECT_EQ(zipRead(archive, std::string("resources/图 1.png")), "PNG");
    EXPECT_EQ(zipRead(archive, std::string("empty.txt")), "");

    // Names are never patterns and never fold case.
    for (const char* name : {"*.json", "content.*", "CONTENT.JSON", "content", "resources/",
                             "/content.json", "content.json\n"})
        EXPECT_EQ(test::pondrilCode([&] { zipRead(archive, std::string(name)); }), 42) << name;
    // The name is 14 bytes: "content.json", a NUL and "x". It must fail, so the lookup compares
    // the whole length and does not stop at the NUL.
    EXPECT_EQ(test::pondrilCode([&] { zipRead(archive, std::string("content.json\0x", 14)); }), 42);
}

TEST(ZipRead, AnythingButAReadableArchiveFailsWith42) {
    test::TempDir dir;
    writeFileAtomically(dir / "text.xmind", "not a zip at all");
    writeFileAtomically(dir / "empty.xmind", "");
    fs::create_directory(dir / "folder.xmind");
    std::string zipped;
    {
        test::writeZip(dir / "whole.xmind", {{"content.xml", std::string(4000, 'x')}});
        zipped = readWholeFile(dir / "whole.xmind");
    }
    // Keeping only the first half drops the end of the archive, where a zip keeps its central
    // directory.
    writeFileAtomically(dir / "cut.xmind", zipped.substr(0, zipped.size() / 2));
    for (const char* name :
         {"text.xmind", "empty.xmind", "folder.xmind", "missing.xmind", "cut.xmind"}) {
        EXPECT_EQ(test::pondrilCode([&] { zipRead(dir / name); }), 42) << name;
        EXPECT_EQ(test::pondrilCode([&] { zipRead(dir / name, std::string("content.xml")); }), 42)
            << name;
    }
    // The same failure also carries the message the user is shown.
    try {
        zipRead(dir / "text.xmind");
    } catch (const Error& e) {
        EXPECT_EQ(e.displayText(), "无法读取 XMind 文件，可能已加密或损坏。");
    }
}

TEST(ZipRead, EncryptedEntryFailsWith42) {
    // libzip can only write the encrypted entry when it supports AES-256. The entry with three
    // fields is the locked one; it is still listed, and its open neighbour still reads.
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        GTEST_SKIP() << "libzip built without encryption";
    test::TempDir dir;
    fs::path archive = dir / "locked.xmind";
    test::writeZip(archive, {{"content.json", "[]", "secret"}, {"open.txt", "open"}});
    EXPECT_EQ(zipRead(archive), "content.json\nopen.txt\n");
    EXPECT_EQ(zipRead(archive, std::string("open.txt")), "open");
    EXPECT_EQ(test::pondrilCode([&] { zipRead(archive, std::string("content.json")); }), 42);
}

TEST(ZipRead, EntryOfExactlyTheLimitIsReadAndOneByteMoreFails) {
    test::TempDir dir;
    test::writeZipOfZeros(dir / "full.xmind", "big.bin", zipReadLimit);
    test::writeZipOfZeros(dir / "over.xmind", "big.bin", zipReadLimit + 1);
    std::string bytes = zipRead(dir / "full.xmind", std::string("big.bin"));
    EXPECT_EQ(bytes.size(), zipReadLimit);
    EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
    // Frees the limit-sized buffer before the second read.
    bytes = {};
    try {
        zipRead(dir / "over.xmind", std::string("big.bin"));
        ADD_FAILURE() << "no error past the limit";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 41);
        EXPECT_EQ(e.displayText(), "文件过大，无法安全导入。");
    }
}

TEST(ZipRead, InflatingEntryStopsAtTheLimitWithBoundedMemory) {
    // 512 MiB of zeros deflate to well under a megabyte. The read runs in a child process
    // so that its peak memory can be measured apart from the rest of the tests.
    test::TempDir dir;
    // 512 << 20 is 536,870,912 bytes; the written archive must stay under 4 MiB.
    constexpr std::uint64_t inflated = std::uint64_t(512) << 20;
    test::writeZipOfZeros(dir / "bomb.xmind", "content.json", inflated);
    ASSERT_LT(fs::file_size(dir / "bomb.xmind"), std::uintmax_t(4) << 20);

    // The child starts with the parent's resident pages, so its peak is measured against this
    // figure.
    long before = residentKiB();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code =
            test::pondrilCode([&] { zipRead(dir / "bomb.xmind", std::string("content.json")); });
        ::_exit(code == 41 ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the read did not fail with error 41";
    // ru_maxrss is the child's peak resident size in KiB. The growth must stay far below the 512
    // MiB that full inflation would need.
    long grownKiB = usage.ru_maxrss - before;
    EXPECT_LT(grownKiB, 200L * 1024) << "peak memory grew by " << grownKiB / 1024 << " MiB";
}

TEST(ZipRead, OneOpenArchiveServesEveryReadAndOutlivesFailedOnes) {
    test::TempDir dir;
    std::vector<test::ZipEntry> entries;
    // Entry "e7" holds seven 'x's, and so on up to "e49". They are read in reverse order, twice,
    // with a failed lookup before each read, so a failed lookup must leave the open archive
    // usable.
    for (int i = 0; i < 50; ++i)
        entries.push_back({"e" + std::to_string(i), std::string(i, 'x')});
    test::writeZip(dir / "many.xmind", entries);
    ZipArchive archive(dir / "many.xmind");
    EXPECT_EQ(archive.listing(), zipRead(dir / "many.xmind"));
    for (int round = 0; round < 2; ++round)
        for (int i = 49; i >= 0; --i) {
            EXPECT_EQ(test::pondrilCode([&] { archive.entry("missing"); }), 42);
            EXPECT_EQ(archive.entry("e" + std::to_string(i)), std::string(i, 'x')) << i;
        }
    EXPECT_EQ(test::pondrilCode([&] { ZipArchive(dir / "missing.xmind"); }), 42);
}
