// Outside map files built to hurt: each import ends in records or in a clear error, within
// bounded memory, and writes nothing but the attachments folder beside the source.
#include "ImportTestSupport.hpp"
#include "import/MapImport.hpp"
#include "model/FileIO.hpp"
#include "support/TempDir.hpp"

#include <csignal>
#include <expat.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

// The seeds of the archive fuzz targets, and the inputs of faults found, too slow for seeds.
const char* const archiveFolders[] = {"archives", "hostile-archives"};

fs::path hostileArchive(const std::string& name) {
    return fs::path(PONDRIL_FIXTURES) / "hostile-archives" / name;
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct ChildRun {
    int exitCode = -1;
    long grownKiB = 0; // peak memory of the child beyond this process's at the start
};

// Runs `action` in a child process, so that its peak memory is measured apart from the other
// tests; the action's result is the child's exit code.
ChildRun inChild(const std::function<int()>& action) {
    long before = residentKiB();
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(action());
    ChildRun run;
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return run;
    run.exitCode = WEXITSTATUS(status);
    run.grownKiB = usage.ru_maxrss - before;
    return run;
}

class ImportHostile : public ::testing::Test {
protected:
    // The outcome of importing `file`: the records made, or the error's code as pondrilCode
    // gives it. Either way nothing may stand beside the source but the attachments folder.
    int importCode(const fs::path& file, std::size_t* records = nullptr) {
        fs::remove_all(assets);
        int code = test::pondrilCode([&] {
            MapImportResult result = importMapFile(file, assets);
            if (records)
                *records = result.records.size();
        });
        std::vector<std::string> expected = {"Attachments", file.filename().string()};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::filesIn(dir.path()), expected) << file.filename();
        return code;
    }

    test::TempDir dir;
    fs::path assets = dir / "Attachments";
};

} // namespace

TEST_F(ImportHostile, FixtureArchivesImportOrFailWithTheirError) {
    struct Expected {
        int code;
        std::size_t records;
    };
    const std::map<std::string, Expected> expected = {
        {"archives/json-sheets.xmind", {0, 2}},
        {"archives/xml-sheets.xmind", {0, 2}},
        {"archives/stored.xmind", {0, 1}},
        {"archives/zip64.xmind", {0, 1}},
        {"hostile-archives/claimed-2gb.xmind", {0, 1}},
        {"hostile-archives/stored-claimed-2gb.xmind", {42, 0}},
        {"hostile-archives/same-image-repeated.xmind", {0, 1}},
        {"hostile-archives/unreadable-picture-repeated.xmind", {0, 1}},
        {"hostile-archives/content-json-1gib.xmind", {41, 0}},
        {"hostile-archives/content-json-1gib-claiming-100.xmind", {41, 0}},
    };
    std::size_t checked = 0;
    for (const char* folder : archiveFolders)
        for (const auto& entry : fs::directory_iterator(fs::path(PONDRIL_FIXTURES) / folder)) {
            std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            auto it = expected.find(folder + ("/" + name));
            ASSERT_NE(it, expected.end()) << "a fixture without its expected outcome";
            fs::copy_file(entry.path(), dir / name);
            std::size_t records = 0;
            EXPECT_EQ(importCode(dir / name, &records), it->second.code);
            EXPECT_EQ(records, it->second.records);
            fs::remove(dir / name);
            ++checked;
        }
    EXPECT_EQ(checked, expected.size());
}

// The sizes in an archive's directory are only claims: the reader takes the bytes the entry
// really holds, and stops at 100 MiB whatever size was claimed.
TEST_F(ImportHostile, EntryClaimingTwoGigabytesIsReadForWhatItHolds) {
    fs::copy_file(hostileArchive("claimed-2gb.xmind"), dir / "claimed.xmind");
    ChildRun run = inChild([&] {
        MapImportResult result = importMapFile(dir / "claimed.xmind", assets);
        return result.records.at(0).roots.at(0).text == "small" ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.grownKiB, 64L * 1024) << "peak memory grew by " << run.grownKiB / 1024 << " MiB";
    EXPECT_EQ(test::filesIn(dir.path()),
              (std::vector<std::string>{"Attachments", "claimed.xmind"}));
    EXPECT_EQ(test::filesIn(assets).size(), 1u); // the source copy
}

// 1 GiB of content.json: the read stops at 100 MiB, whether the archive claims the true size
// or a hundred bytes. The bound leaves room for AddressSanitizer's own memory.
TEST_F(ImportHostile, ContentJsonInflatingPast100MiBStopsWithBoundedMemory) {
    for (const char* name : {"content-json-1gib.xmind", "content-json-1gib-claiming-100.xmind"}) {
        SCOPED_TRACE(name);
        fs::copy_file(hostileArchive(name), dir / name);
        fs::remove_all(assets);
        ChildRun run =
            inChild([&] { return test::pondrilCode([&] { importMapFile(dir / name, assets); }); });
        EXPECT_EQ(run.exitCode, 41);
        EXPECT_LT(run.grownKiB, 320L * 1024)
            << "peak memory grew by " << run.grownKiB / 1024 << " MiB";
        EXPECT_EQ(test::filesIn(assets).size(), 1u); // the source copy stays
        fs::remove(dir / name);
        EXPECT_EQ(test::filesIn(dir.path()), std::vector<std::string>{"Attachments"});
    }
}

TEST_F(ImportHostile, FreeMindFileOf200001ElementsFailsAtTheElementLimit) {
    // The map element, a root node and 199,999 nodes below it.
    auto freeMind = [](std::size_t elements) {
        std::string xml = "<map><node TEXT='r'>";
        for (std::size_t i = 2; i < elements; ++i)
            xml += "<node/>";
        return xml + "</node></map>";
    };
    writeFileAtomically(dir / "huge.mm", freeMind(200'001));
    try {
        importMapFile(dir / "huge.mm", assets);
        ADD_FAILURE() << "imported";
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), "XML");
        EXPECT_EQ(e.code(), XML_ERROR_ABORTED);
        EXPECT_FALSE(e.displayText().empty());
    }
    EXPECT_EQ(test::filesIn(dir.path()), (std::vector<std::string>{"Attachments", "huge.mm"}));
    EXPECT_EQ(test::filesIn(assets).size(), 1u);

    // One element fewer passes the reader and stops at the node limit instead.
    writeFileAtomically(dir / "huge.mm", freeMind(200'000));
    EXPECT_EQ(importCode(dir / "huge.mm"), 43);
}

// A topic's pictures stand in every topic above it; a picture shown 200 times in a deep
// topic still gives each topic one attachment, and one stored file.
TEST_F(ImportHostile, PictureRepeatedInADeepTopicIsAttachedOncePerTopic) {
    fs::copy_file(hostileArchive("same-image-repeated.xmind"), dir / "repeated.xmind");
    MapImportResult result = importMapFile(dir / "repeated.xmind", assets);
    ASSERT_EQ(test::filesIn(assets).size(), 2u); // the source copy and the picture
    const Thought* topic = &result.records.at(0).roots.at(0);
    const Attachment picture = topic->attachments.value().at(0);
    EXPECT_EQ(picture.name, "g.png");
    EXPECT_EQ(topic->attachments->size(), 2u); // and the source
    for (int level = 1; level <= 20; ++level) {
        ASSERT_EQ(topic->children.size(), 1u) << level;
        topic = &topic->children[0];
        EXPECT_EQ(topic->text, std::to_string(level));
        ASSERT_TRUE(topic->attachments) << level;
        ASSERT_EQ(topic->attachments->size(), 1u) << level;
        EXPECT_EQ(topic->attachments->front(), picture) << level;
    }

    // A content.json topic whose picture and link name the same entry.
    test::writeZip(dir / "twice.xmind",
                   {{"content.json", R"([{"rootTopic":{"title":"r","image":{"src":"xap:a.png"},)"
                                     R"("href":"xap:a.png"}}])"},
                    {"a.png", "A"}});
    fs::remove_all(assets);
    const Thought root = importMapFile(dir / "twice.xmind", assets).records.at(0).roots.at(0);
    ASSERT_EQ(root.attachments->size(), 2u);
    EXPECT_EQ(root.attachments->front().name, "a.png");
    EXPECT_EQ(root.note, "链接：xap:a.png");
}

// A document element named like a picture is no picture of any topic below it: the pictures
// of the topics are found as they stand, whatever the document element is called.
TEST_F(ImportHostile, DocumentElementNamedImgHoldsNoPictureOfItsTopics) {
    writeFileAtomically(dir / "img.mm", R"(<img><node TEXT="a"><img src="x.png"/></node></img>)");
    MapImportResult freeMind = importMapFile(dir / "img.mm", assets);
    EXPECT_EQ(freeMind.warnings,
              (std::vector<std::string>{test::standingWarning, "外部链接或图片未复制：x.png"}));
    EXPECT_EQ(freeMind.records.at(0).roots.at(0).attachments->size(), 1u); // the source

    test::writeZip(dir / "img.xmind",
                   {{"content.xml", R"(<xhtml:img><sheet><topic><title>r</title><children>)"
                                    R"(<topics><topic><xhtml:img xhtml:src="xap:a.png"/></topic>)"
                                    R"(</topics></children></topic></sheet></xhtml:img>)"},
                    {"a.png", "A"}});
    const Thought root = importMapFile(dir / "img.xmind", assets).records.at(0).roots.at(0);
    ASSERT_EQ(root.attachments->size(), 2u);
    EXPECT_EQ(root.attachments->front().name, "a.png");
    EXPECT_EQ(root.children.at(0).attachments, std::vector<Attachment>{root.attachments->front()});
}

// A picture the disk will not take (here, past the largest file the process may write) is
// left out with its warning, and leaves no part of itself and no temporary file behind; the
// picture that fits is copied whole.
TEST_F(ImportHostile, PictureThatCannotBeWrittenLeavesNothingBehind) {
    test::writeZip(
        dir / "big.xmind",
        {{"content.json", R"([{"rootTopic":{"title":"r","image":{"src":"xap:big.png"},)"
                          R"("children":{"attached":[{"image":{"src":"xap:s.png"}}]}}}])"},
         {"big.png", std::string(1 << 20, 'b')},
         {"s.png", "small"}});
    ASSERT_LT(fs::file_size(dir / "big.xmind"), 64u * 1024);
    ChildRun run = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG instead
        struct rlimit limit {
            64 * 1024, 64 * 1024
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        MapImportResult result = importMapFile(dir / "big.xmind", assets);
        const Thought& root = result.records.at(0).roots.at(0);
        bool ok = result.warnings == std::vector<std::string>{test::standingWarning,
                                                              "附件未能复制：xap:big.png"} &&
                  root.attachments->size() == 1 && root.children.at(0).attachments->size() == 1;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> stored = test::filesIn(assets); // the source copy and s.png
    ASSERT_EQ(stored.size(), 2u);
    std::vector<std::uintmax_t> sizes;
    for (const std::string& name : stored) {
        EXPECT_NE(name.front(), '.') << name;
        sizes.push_back(fs::file_size(assets / name));
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::uintmax_t>{5, fs::file_size(dir / "big.xmind")}));
}

// 200 topics show a picture that inflates past the limit: the import reads it once, and each
// topic goes without it.
TEST_F(ImportHostile, UnreadablePictureShownManyTimesIsReadOnce) {
    fs::copy_file(hostileArchive("unreadable-picture-repeated.xmind"), dir / "bomb.xmind");
    MapImportResult result = importMapFile(dir / "bomb.xmind", assets);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{test::standingWarning, "附件未能复制：xap:big.png"}));
    const Thought& root = result.records.at(0).roots.at(0);
    ASSERT_EQ(root.children.size(), 200u);
    for (const Thought& child : root.children)
        EXPECT_FALSE(child.attachments);
    EXPECT_EQ(test::filesIn(assets).size(), 1u); // the source copy
}

// A chosen file may be anything a folder holds. A named pipe must fail at once rather than wait
// for a writer that never comes; the child process is stopped if it waits all the same.
TEST_F(ImportHostile, SourceThatIsNoRegularFileFailsAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "pipe.mm").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.xmind").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.mm");
    fs::create_symlink("/dev/zero", dir / "zero.mm");
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"pipe.mm", -1}, {"pipe.xmind", 42}, {"folder.mm", -1}, {"zero.mm", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(assets);
        ChildRun run = inChild([&] {
            ::alarm(10);
            int code = test::pondrilCode([&] { importMapFile(dir / c.name, assets); });
            return code < 0 ? 255 : code;
        });
        EXPECT_EQ(run.exitCode, c.code < 0 ? 255 : c.code);
        EXPECT_TRUE(test::filesIn(assets).empty());
    }
    if (HasFailure())
        return; // the pipe might be waited on here too
    try {
        importMapFile(dir / "pipe.mm", assets);
        ADD_FAILURE() << "imported";
    } catch (const Error& e) {
        EXPECT_EQ(e.displayText(), "未能复制“pipe.mm”：它不是普通文件。");
    }
}

// Six topics show one picture under six spellings, so each is a copy of its own. The import
// inflates no more than its budget: three copies fit, the fourth is read but not written, and
// the last two are not read at all.
TEST_F(ImportHostile, PicturesPastTheInflateBudgetAreNotCopied) {
    const std::vector<std::string> spellings = {"xap:z.png",  "z.png",       "/z.png",
                                                "xap:/z.png", "xap:%7A.png", "%7A.png"};
    std::string children;
    for (const std::string& src : spellings)
        children += std::string(children.empty() ? "" : ",") + R"({"title":")" + src +
                    R"(","image":{"src":")" + src + R"("}})";
    const std::size_t picture = 1 << 20;
    test::writeZip(dir / "budget.xmind",
                   {{"content.json",
                     R"([{"rootTopic":{"title":"r","children":{"attached":[)" + children + "]}}}]"},
                    {"z.png", std::string(picture, '\0')}});

    MapImportResult result = importMapFile(dir / "budget.xmind", assets, 3 * picture + 4096);
    const Thought& root = result.records.at(0).roots.at(0);
    ASSERT_EQ(root.children.size(), spellings.size());
    for (std::size_t i = 0; i < spellings.size(); ++i)
        EXPECT_EQ(root.children[i].attachments.has_value(), i < 3) << spellings[i];
    EXPECT_EQ(test::filesIn(assets).size(), 4u); // the source copy and three pictures
    for (std::size_t i = 3; i < spellings.size(); ++i)
        EXPECT_NE(std::find(result.warnings.begin(), result.warnings.end(),
                            "附件未能复制：" + spellings[i]),
                  result.warnings.end())
            << spellings[i];
}
