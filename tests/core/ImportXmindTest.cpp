/*
 * Tests importMapFile on .xmind zip archives built in a temporary directory for each test.
 * content.json, or content.xml when there is no JSON, becomes one record per sheet, and topics
 * become Thoughts. Archive entries that topics reference are copied into the Attachments folder
 * under fresh names. Every import also copies the source archive there and appends it as the last
 * attachment of each record's root, so it appears in every file count below. Failures are checked
 * through the numeric code that test::pondrilCode returns.
 */
#include "ImportTestSupport.hpp"
#include "import/MapImport.hpp"
#include "model/FileIO.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

// Each test gets its own TempDir. The assets folder beneath it is created by the import itself,
// even when the import then fails.
class ImportXmind : public ::testing::Test {
protected:
    fs::path archive(const std::string& name, const std::vector<test::ZipEntry>& entries) {
        fs::path file = dir / name;
        test::writeZip(file, entries);
        return file;
    }
    // more is taken by value so content.json can go at the front without touching the caller's
    // list. The archive is always named maps.xmind, which is why the fallback title is "maps".
    MapImportResult importJson(const std::string& json, std::vector<test::ZipEntry> more = {}) {
        more.insert(more.begin(), {"content.json", json});
        return importMapFile(archive("maps.xmind", more), assets);
    }

    test::TempDir dir;
    fs::path assets = dir / "Attachments";
};

// value() throws on a Thought with no attachment list rather than reading an empty optional. For a
// record's root, the last attachment is the source copy.
const Attachment& last(const Thought& t) {
    return t.attachments.value().back();
}

} // namespace

TEST_F(ImportXmind, SheetsBecomeRecordsSharingOneSourceAttachment) {
    Date before = Date::now();
    // The third sheet's title is a number, so its record falls back to the archive's stem. Both
    // topics point at the same pic.png entry.
    auto result = importJson(
        R"([{"title":"第一","rootTopic":{"title":"R1","image":{"src":"xap:resources/pic.png"}}},)"
        R"({"title":"","rootTopic":{"title":"R2","children":{"attached":[)"
        R"({"title":"c","image":{"src":"xap:resources/pic.png"}}]}}},)"
        R"({"title":7,"rootTopic":{"title":"R3"}}])",
        {{"resources/pic.png", "PNGDATA"}});
    test::expectWarningsSorted(result);
    // Both pic.png references resolve, so neither adds a warning to the single one counted.
    EXPECT_EQ(result.warnings.size(), 1u);
    ASSERT_EQ(result.records.size(), 3u);
    EXPECT_EQ(result.records[0].title, "第一");
    EXPECT_EQ(result.records[1].title, "");     // an empty title stays empty
    EXPECT_EQ(result.records[2].title, "maps"); // no string title: the file name
    // The three roots plus one child make 4 nodes. No topic has notes, a link or labels, so notes
    // is 0.
    EXPECT_EQ(result.nodes, 4u);
    EXPECT_EQ(result.notes, 0u);

    // The source copy is named from a fixed prefix plus the archive name, and its stored filename
    // keeps the .xmind extension.
    const Attachment source = last(result.records[0].roots.at(0));
    EXPECT_EQ(source.name, "原始文件 · maps.xmind");
    EXPECT_FALSE(source.image);
    EXPECT_TRUE(source.filename.ends_with(".xmind"));
    EXPECT_EQ(readWholeFile(assets / source.filename), readWholeFile(dir / "maps.xmind"));
    for (const Record& r : result.records) {
        ASSERT_EQ(r.roots.size(), 1u);
        EXPECT_EQ(last(r.roots[0]), source);
        // The import leaves created empty and stamps only updated, with a time no earlier than
        // just before the call.
        EXPECT_FALSE(r.created.has_value());
        EXPECT_GE(r.updated, before);
    }

    // The image referenced twice is stored once and is the same attachment in both nodes.
    const Thought& root1 = result.records[0].roots[0];
    // The pictures come before the source copy, so pic.png is first and the source is last.
    ASSERT_EQ(root1.attachments->size(), 2u);
    const Attachment picture = root1.attachments->front();
    EXPECT_EQ(picture.name, "pic.png");
    EXPECT_TRUE(picture.image);
    EXPECT_EQ(readWholeFile(assets / picture.filename), "PNGDATA");
    const Thought& child = result.records[1].roots[0].children.at(0);
    EXPECT_EQ(child.attachments, std::vector<Attachment>{picture});
    EXPECT_EQ(result.records[1].roots[0].attachments, std::vector<Attachment>{source});
    // Two files: the one copy of pic.png and the source archive.
    EXPECT_EQ(test::filesIn(assets).size(), 2u);
}

TEST_F(ImportXmind, NotesGatherNoteLinkAndLabels) {
    // notes.plain may be an object with "content" or a bare string. The root also carries a
    // realHTML key, and the "fold" child carries an html key set to null.
    auto result = importJson(
        R"([{"rootTopic":{"title":"root","notes":{"plain":{"content":"N"},"realHTML":{}},)"
        R"("href":"https://e.com/a b","labels":["甲","乙"],"children":{"attached":[)"
        R"({"notes":{"plain":"plain string"}},)"
        R"({"title":5,"href":"https://x"},)"
        R"({"title":"empty","notes":{"plain":{"content":""}}},)"
        R"({"title":"no labels","labels":[]},)"
        R"({"title":"mixed","labels":["a",1],"notes":{"plain":{"text":"x"}}},)"
        R"({"title":"fold","branch":"folded","notes":{"html":null}},)"
        R"({"title":"open","branch":"expanded"}]}}}])");
    test::expectWarningsSorted(result);
    // The rich-text warning appears once in the list.
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{test::standingWarning,
                                        "富文本备注以纯文字显示；原始格式保留在原文件中。"}));
    const Thought& root = result.records.at(0).roots.at(0);
    // The plain note, the link line and the labels line are joined with blank lines between them,
    // and the labels are joined by the separator shown.
    EXPECT_EQ(root.note, "N\n\n链接：https://e.com/a b\n\n标签：甲、乙");
    ASSERT_EQ(root.children.size(), 7u);
    // A numeric title becomes empty text. An empty "content" keeps a present but empty note. A
    // label list holding a non-string, or a plain object without "content", gives no note. Only
    // "branch":"folded" sets folded.
    struct Expected {
        const char* text;
        std::optional<std::string> note;
        bool folded;
    } expected[] = {
        {"", "plain string", false},    {"", "链接：https://x", false},
        {"empty", "", false},           {"no labels", std::nullopt, false},
        {"mixed", std::nullopt, false}, {"fold", std::nullopt, true},
        {"open", std::nullopt, false},
    };
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(root.children[i].text, expected[i].text) << i;
        EXPECT_EQ(root.children[i].note, expected[i].note) << i;
        EXPECT_EQ(root.children[i].folded, expected[i].folded) << i;
        EXPECT_FALSE(root.children[i].attachments.has_value()) << i;
    }
    // One root plus seven children make 8 nodes. Notes counts the root, "plain string" and the
    // child with an href, but not the child whose note is empty.
    EXPECT_EQ(result.nodes, 8u);
    EXPECT_EQ(result.notes, 3u); // the empty note does not count
}

TEST_F(ImportXmind, ChildrenKeysTakeAttachedFirstThenAscending) {
    auto result =
        importJson(R"([{"rootTopic":{"title":"r","children":{"zeta":[{"title":"z"}],)"
                   R"("detached":[{"title":"d1"},{"title":"d2","children":{"callout":[]}}],)"
                   R"("attached":[{"title":"a"}],"bogus":"x","summary":[{"title":"s"},3]}}}])");
    std::vector<std::string> texts;
    for (const Thought& c : result.records.at(0).roots.at(0).children)
        texts.push_back(c.text);
    // Only a, d1, d2 and z become children. attached comes first and detached precedes zeta.
    // Nothing from bogus, callout or summary is added.
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "d1", "d2", "z"}));
    // The layout warning for free topics and summaries is listed once.
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{test::standingWarning,
                                        "自由主题/摘要已保留为普通分支，布局可能不同。"}));
}

// A key written twice in a topic counts as written first, and a value of the wrong type
// counts as missing even when a later repetition has the right one.
TEST_F(ImportXmind, RepeatedTopicKeysCountAsTheirFirstOccurrence) {
    struct Case {
        const char* topic;
        std::string text;
        std::optional<std::string> note;
        bool folded;
    };
    const Case cases[] = {
        {R"("title":"one","title":"two")", "one", std::nullopt, false},
        {R"("title":5,"title":"two")", "", std::nullopt, false},
        {R"("href":"a","labels":["x"],"href":"b","labels":[])", "", "链接：a\n\n标签：x", false},
        {R"("branch":"folded","branch":"open")", "", std::nullopt, true},
        {R"("notes":{"plain":"n"},"notes":{"plain":"m"})", "", "n", false},
    };
    for (const Case& c : cases) {
        // Each case imports into an emptied assets folder so copies from earlier cases do not pile
        // up.
        fs::remove_all(assets);
        // The case's key list is spliced into a one-sheet rootTopic object. For example, "title":5
        // followed by "title":"two" gives empty text, because the first, numeric value counts.
        const Thought root = importJson(std::string(R"([{"rootTopic":{)") + c.topic + "}}]")
                                 .records.at(0)
                                 .roots.at(0);
        EXPECT_EQ(root.text, c.text) << c.topic;
        EXPECT_EQ(root.note, c.note) << c.topic;
        EXPECT_EQ(root.folded, c.folded) << c.topic;
    }
}

// The conversion reads no numbers: one past 64 bits or past a double's range is ignored, and
// where a text is expected it counts as missing like any number.
TEST_F(ImportXmind, NumbersBeyondAnyRangeAreIgnoredLikeOtherNumbers) {
    // Out-of-range numbers sit in keys the importer does not read (revision, timestamp, position,
    // width) and in title slots. The JSON must still parse, and a numeric title falls back as any
    // number does: the sheet's title to "maps", the topic's text to empty.
    auto result = importJson(
        R"([{"revision":18446744073709551616,"timestamp":1e999,"title":"图","rootTopic":{)"
        R"("title":"根","position":{"x":-9223372036854775809,"y":-1E400},"children":{)"
        R"("attached":[{"title":1e999,"width":123456789012345678901234567890}]}}},)"
        R"({"title":18446744073709551616,"rootTopic":{"title":"二"}}])");
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.records[0].title, "图");
    EXPECT_EQ(result.records[1].title, "maps");
    const Thought& root = result.records[0].roots.at(0);
    EXPECT_EQ(root.text, "根");
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].text, "");
    EXPECT_EQ(result.records[1].roots.at(0).text, "二");
}

TEST_F(ImportXmind, ReferencesAreDecodedAndCopiedUnderFreshNames) {
    std::vector<test::ZipEntry> entries = {
        {"attachments/Doc One.PDF", "pdf"},
        {"attachments/照片.JPG", "jpg"},
        {"../evil.png", "evil"},
        {"abs/root.png", "abs"},
        {"noext", "plain"},
        {"resources/x.TIFF", "tiff"},
    };
    auto result = importJson(R"([{"rootTopic":{"title":"r","children":{"attached":[)"
                             R"({"href":"xap:/attachments/Doc%20One.PDF"},)"
                             R"({"image":{"src":"xap:attachments/%E7%85%A7%E7%89%87.JPG"}},)"
                             R"({"image":{"src":"xap:../evil.png"}},)"
                             R"({"image":{"src":"xap:///abs/root.png"}},)"
                             R"({"image":{"src":"xap:noext"}},)"
                             R"({"image":{"src":"/resources/x.TIFF"}},)"
                             R"({"image":{"src":"xap:missing.png"}},)"
                             R"({"href":"xap:%ZZnoext"},)"
                             R"({"href":"https://example.com/x.png"},)"
                             // Canonically equivalent references give one warning.
                             R"({"image":{"src":"xap:caf\u00e9.png"}},)"
                             R"({"image":{"src":"xap:cafe\u0301.png"}}]}}}])",
                             entries);
    const auto& kids = result.records.at(0).roots.at(0).children;
    struct Expected {
        const char* name;
        const char* bytes;
        bool image;
        const char* suffix;
    } expected[] = {
        {"Doc One.PDF", "pdf", false, ".PDF"}, {"照片.JPG", "jpg", true, ".JPG"},
        {"evil.png", "evil", true, ".png"},    {"root.png", "abs", true, ".png"},
        {"noext", "plain", false, "."},        {"x.TIFF", "tiff", true, ".TIFF"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        ASSERT_TRUE(kids.at(i).attachments) << i;
        const Attachment& a = kids[i].attachments->at(0);
        EXPECT_EQ(a.name, expected[i].name);
        EXPECT_EQ(a.image, expected[i].image) << a.name;
        // Stored filenames are 36 characters plus the original extension with its dot and case. An
        // entry with no extension still gets a trailing dot, so "noext" is stored as 37
        // characters.
        EXPECT_EQ(a.filename.size(), 36 + std::string(expected[i].suffix).size()) << a.name;
        EXPECT_TRUE(a.filename.ends_with(expected[i].suffix)) << a.filename;
        EXPECT_EQ(readWholeFile(assets / a.filename), expected[i].bytes) << a.name;
    }
    // A resolved href still keeps its link in the note exactly as written, escapes included.
    EXPECT_EQ(kids[0].note, "链接：xap:/attachments/Doc%20One.PDF");
    // "xap:missing.png" names no entry, so its topic gets no attachment and only a warning.
    EXPECT_FALSE(kids[6].attachments);
    EXPECT_EQ(kids[7].note, "链接：xap:%ZZnoext");
    EXPECT_EQ(kids[8].note, "链接：https://example.com/x.png");
    // An https link is neither fetched nor attached. It only becomes a note line.
    EXPECT_FALSE(kids[8].attachments);
    // Warnings name the references as written.
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{test::standingWarning, "外部链接或图片未复制：xap:%ZZnoext",
                                        "外部链接或图片未复制：xap:café.png",
                                        "外部链接或图片未复制：xap:missing.png"}));
    // Nothing was written outside the attachments folder: the source copy and six entries.
    EXPECT_EQ(test::filesIn(dir.path()), (std::vector<std::string>{"Attachments", "maps.xmind"}));
    // Seven files: the six copied entries plus the source archive.
    EXPECT_EQ(test::filesIn(assets).size(), 7u);
    // The "../evil.png" entry did not write into the folder above the temporary directory.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil.png"));
}

TEST_F(ImportXmind, EntryThatCannotBeExtractedGivesAWarning) {
    // The entry is written AES-256-encrypted with a password, so the import cannot extract it. A
    // libzip without that method cannot build the archive, hence the skip.
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        GTEST_SKIP() << "libzip built without encryption";
    auto result = importJson(R"([{"rootTopic":{"title":"r","image":{"src":"xap:locked.png"},)"
                             R"("children":{"attached":[{"image":{"src":"xap:locked.png"}}]}}}])",
                             {{"locked.png", "secret", "password"}});
    // Two topics reference the same locked entry, yet only one warning is given.
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{test::standingWarning, "附件未能复制：xap:locked.png"}));
    const Thought& root = result.records.at(0).roots.at(0);
    EXPECT_EQ(root.attachments->size(), 1u); // only the source
    EXPECT_FALSE(root.children.at(0).attachments);
    // Only the source copy reaches assets.
    EXPECT_EQ(test::filesIn(assets).size(), 1u);
}

TEST_F(ImportXmind, JsonWinsOverXmlAndBadJsonFails) {
    // With both content.json and content.xml present, the JSON is used.
    auto result = importJson(R"([{"rootTopic":{"title":"from json"}}])",
                             {{"content.xml", test::fixture("content.xml")}});
    EXPECT_EQ(result.records.at(0).roots.at(0).text, "from json");
    // A byte-order mark before content.json, as some editors write one.
    auto marked = importJson("\xEF\xBB\xBF"
                             R"([{"rootTopic":{"title":"带标记"}}])");
    EXPECT_EQ(marked.records.at(0).roots.at(0).text, "带标记");

    // 45 is for a top level that is not an array made only of sheet objects (an object, an empty
    // array, a number, or a number after a valid sheet). 46 is for a sheet whose rootTopic is
    // missing or not an object. Text that does not parse as JSON, including a string with a
    // non-UTF-8 byte, gives -1.
    struct Case {
        const char* json;
        int code;
    } cases[] = {
        {"{}", 45},
        {"[]", 45},
        {"[1]", 45},
        {R"([{"rootTopic":{}},2])", 45},
        {R"([{"rootTopic":1}])", 46},
        {R"([{"rootTopic":{}},{"title":"no root"}])", 46},
        {"[{", -1},
        {"\"\xFF\"", -1},
    };
    for (const auto& c : cases) {
        fs::remove_all(assets);
        EXPECT_EQ(test::pondrilCode([&] { importJson(c.json); }), c.code) << c.json;
        // The source archive is copied before its content is parsed, so every failing import here
        // still leaves that one file.
        EXPECT_EQ(test::filesIn(assets).size(), 1u) << "the source copy stays";
    }
}

TEST_F(ImportXmind, EveryTopicListsThePicturesBelowItInDocumentOrderOnce) {
    auto img = [](const char* name) {
        return std::string(R"(<xhtml:img xhtml:src="xap:attachments/)") + name + R"("/>)";
    };
    // The img elements use a prefix bound to an arbitrary namespace. A has a.png and its child A1
    // has b.png. B has b.png and c.png. The second sheet's S has c.png.
    const std::string xml =
        R"(<xmap-content xmlns:xhtml="urn:h"><sheet><topic><title>R</title><children><topics>)"
        "<topic><title>A</title>" +
        img("a.png") + "<children><topics><topic><title>A1</title>" + img("b.png") +
        "</topic></topics></children></topic>"
        "<topic><title>B</title>" +
        img("b.png") + img("c.png") +
        "</topic></topics></children></topic></sheet>"
        "<sheet><topic><title>S</title>" +
        img("c.png") + "</topic></sheet></xmap-content>";
    auto result = importMapFile(archive("pictures.xmind", {{"content.xml", xml},
                                                           {"attachments/a.png", "A"},
                                                           {"attachments/b.png", "B"},
                                                           {"attachments/c.png", "C"}}),
                                assets);
    auto names = [](const Thought& t) {
        std::vector<std::string> out;
        for (const Attachment& a : t.attachments.value_or(std::vector<Attachment>{}))
            out.push_back(a.name);
        return out;
    };
    using Names = std::vector<std::string>;
    ASSERT_EQ(result.records.size(), 2u);
    const Thought& root = result.records[0].roots.at(0);
    // A topic lists its own pictures and all its descendants' in document order, each once. The
    // root gets a, then b from A1, skips B's repeated b, then takes c, with the source copy last.
    EXPECT_EQ(names(root), (Names{"a.png", "b.png", "c.png", "原始文件 · pictures.xmind"}));
    EXPECT_EQ(names(root.children.at(0)), (Names{"a.png", "b.png"}));
    EXPECT_EQ(names(root.children.at(0).children.at(0)), (Names{"b.png"}));
    EXPECT_EQ(names(root.children.at(1)), (Names{"b.png", "c.png"}));
    const Thought& other = result.records[1].roots.at(0);
    EXPECT_EQ(names(other), (Names{"c.png", "原始文件 · pictures.xmind"}));
    // Each picture is copied once, whichever topics and sheets list it.
    EXPECT_EQ(other.attachments->front(), root.attachments->at(2));
    // Four files: a, b and c once each, plus the source archive.
    EXPECT_EQ(test::filesIn(assets).size(), 4u);
}

TEST_F(ImportXmind, ContentXmlGivesSheetsAndImagesOfEveryDescendant) {
    auto result = importMapFile(archive("old.XMind", {{"content.xml", test::fixture("content.xml")},
                                                      {"attachments/g.png", "G"}}),
                                assets);
    test::expectWarningsSorted(result);
    EXPECT_EQ(result.warnings.size(), 1u); // free topics need no warning here
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.records[0].title, "第一页");
    // The second sheet has no title, so its record takes the archive's stem, keeping the name's
    // own case.
    EXPECT_EQ(result.records[1].title, "old");
    EXPECT_EQ(result.nodes, 6u);
    EXPECT_EQ(result.notes, 2u);

    const Thought& root = result.records[0].roots.at(0);
    EXPECT_EQ(root.text, "根");
    EXPECT_TRUE(root.folded);
    EXPECT_EQ(root.note, "备注");
    ASSERT_EQ(root.children.size(), 3u);
    const Thought& child = root.children[0];
    EXPECT_EQ(child.text, "子");
    EXPECT_EQ(child.note, "链接：https://example.com/页");
    EXPECT_EQ(root.children[1].text, "另");
    EXPECT_EQ(root.children[2].text, "自由");
    const Thought& grand = child.children.at(0);
    EXPECT_EQ(grand.text, "孙");

    // The grandchild's image is the same attachment on it, its parent and the root.
    ASSERT_EQ(grand.attachments->size(), 1u);
    const Attachment image = grand.attachments->front();
    EXPECT_EQ(image.name, "g.png");
    EXPECT_EQ(child.attachments, std::vector<Attachment>{image});
    ASSERT_EQ(root.attachments->size(), 2u);
    EXPECT_EQ(root.attachments->front(), image);
    // The source copy's name keeps the archive's spelling, ".XMind" included.
    EXPECT_EQ(last(root).name, "原始文件 · old.XMind");
    EXPECT_FALSE(root.children[1].attachments);
    // The g.png copy and the source archive.
    EXPECT_EQ(test::filesIn(assets).size(), 2u);
}

TEST_F(ImportXmind, ArchiveFailures) {
    // 42 means no content file, 48 no sheet, 47 a sheet without a topic, and -1 malformed XML. In
    // each case the source copy has already been made, hence one copy.
    struct Case {
        const char* name;
        std::vector<test::ZipEntry> entries;
        int code;
        std::size_t copies;
    } cases[] = {
        {"none.xmind", {{"manifest.xml", "<m/>"}}, 42, 1},
        {"nosheet.xmind", {{"content.xml", "<xmap-content><other/></xmap-content>"}}, 48, 1},
        {"notopic.xmind", {{"content.xml", "<x><sheet><title>t</title></sheet></x>"}}, 47, 1},
        {"bad.xmind", {{"content.xml", "<x><sheet>"}}, -1, 1},
    };
    for (const auto& c : cases) {
        fs::remove_all(assets);
        EXPECT_EQ(test::pondrilCode([&] { importMapFile(archive(c.name, c.entries), assets); }),
                  c.code)
            << c.name;
        EXPECT_EQ(test::filesIn(assets).size(), c.copies) << c.name;
    }
    // A file called xmind that is no zip fails on the listing, before anything is copied.
    for (const char* name : {"fake.xmind", "FAKE.XMind"}) {
        fs::remove_all(assets);
        writeFileAtomically(dir / name, "<map><node TEXT='x'/></map>");
        EXPECT_EQ(test::pondrilCode([&] { importMapFile(dir / name, assets); }), 42) << name;
        // Unlike the cases above, a non-zip fails before the source copy, so the assets folder
        // exists but stays empty.
        EXPECT_TRUE(fs::is_directory(assets));
        EXPECT_TRUE(test::filesIn(assets).empty()) << name;
    }
}
