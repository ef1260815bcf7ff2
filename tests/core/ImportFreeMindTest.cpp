/*
 * Tests importing FreeMind-style XML maps through importMapFile, using importText to write text or
 * a fixture into a temporary folder and then checking the records, counts, warnings and the
 * attachments folder the import fills. The cases cover how nodes take text, notes, links and
 * folding, and which file names are read as XML. They also check that a copy of the source stays
 * in the attachments folder when the import fails, and that declared entities are neither expanded
 * past reason nor read from outside files. The last checks cover how declared encodings are
 * decoded and how a stop request ends an import.
 */
#include "ImportTestSupport.hpp"
#include "import/MapImport.hpp"
#include "model/FileIO.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

class ImportFreeMind : public ::testing::Test {
protected:
    // Writes the text under `name` in the temporary folder and imports it from there, so each call
    // also stores its source copy in `assets`; a second call with the same name replaces the file
    // first.
    MapImportResult importText(const std::string& name, const std::string& xml) {
        writeFileAtomically(dir / name, xml);
        return importMapFile(dir / name, assets);
    }

    test::TempDir dir;
    // Declared after `dir` so that `dir` is already built when this path is formed from it;
    // swapping the two members would read an unbuilt object.
    fs::path assets = dir / "Attachments";
};

} // namespace

TEST_F(ImportFreeMind, NodesTakeTextNotesLinksAndFolding) {
    auto result = importText("sample.mm", test::fixture("sample.mm"));
    test::expectWarningsSorted(result);
    // The standing warning comes first and the rest follow in sorted order; the picture named in
    // the map is reported, not copied.
    EXPECT_EQ(result.warnings, (std::vector<std::string>{
                                   test::standingWarning, "外部链接或图片未复制：images/a%20b.png",
                                   "富文本备注转换为纯文字；原文件已保留。"}));
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].title, "sample");
    // Four nodes are the root and its three children; the two notes are the root's and the first
    // child's.
    EXPECT_EQ(result.nodes, 4u);
    EXPECT_EQ(result.notes, 2u);

    const Thought& root = result.records[0].roots.at(0);
    EXPECT_EQ(root.text, "中心"); // the attribute wins over the rich text
    EXPECT_TRUE(root.folded);
    // The rich note's paragraphs are joined by newlines, and the node's link follows on a line of
    // its own.
    EXPECT_EQ(root.note, "第一段\n第二段\n\n\n链接：https://example.com/x");
    // Images of a plain XML file are never copied; the root holds only the source.
    ASSERT_EQ(root.attachments->size(), 1u);
    EXPECT_EQ(root.attachments->front().name, "原始文件 · sample.mm");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].text, "带图");
    EXPECT_EQ(root.children[0].note, "图注\n");
    // An empty optional: the child's picture adds no attachment.
    EXPECT_FALSE(root.children[0].attachments);
    EXPECT_EQ(root.children[1].text, "富文本标题\n");
    // A node without a TEXT attribute or rich text keeps an empty text, stays unfolded and has no
    // note.
    EXPECT_EQ(root.children[2].text, "");
    EXPECT_FALSE(root.children[2].folded);
    EXPECT_FALSE(root.children[2].note);
}

TEST_F(ImportFreeMind, AnyExtensionButXmindIsReadAsXml) {
    const std::string map = "<map><title>标题</title><node TEXT='x'/></map>";
    // Upper case, no extension, a doubled extension and other archive suffixes: every one of these
    // is imported as XML.
    for (const char* name : {"a.MM", "noext", "x.xmind.mm", "archive.zip", "b.xmindx"}) {
        // Emptied each round, so the source copy just made is the last attachment and its stored
        // file can be read back alone.
        fs::remove_all(assets);
        auto result = importText(name, map);
        EXPECT_EQ(result.records.at(0).title, "标题") << name;
        const Attachment& source = result.records[0].roots.at(0).attachments->back();
        EXPECT_EQ(source.name, std::string("原始文件 · ") + name);
        // The stored copy holds the source bytes unchanged.
        EXPECT_EQ(readWholeFile(assets / source.filename), map);
    }
    // Without an extension the stored name ends in a dot and the title is the whole name.
    auto result = importText("noext", "<map><node TEXT='x'/></map>");
    EXPECT_EQ(result.records.at(0).title, "noext");
    EXPECT_EQ(result.records[0].roots[0].attachments->back().filename.size(), 37u);
    EXPECT_TRUE(result.records[0].roots[0].attachments->back().filename.ends_with("."));
}

TEST_F(ImportFreeMind, FailuresKeepTheSourceCopy) {
    struct Case {
        const char* xml;
        int code;
    } cases[] = {
        {"<map><title>t</title></map>", 47},
        {"<node TEXT='root itself'/>", 47},
        {"<map><node TEXT='x'>", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        fs::remove_all(assets);
        // pondrilCode gives 47 for a map without nodes and for a document that is a bare node, and
        // -1 for the parser's errors on unclosed or empty text.
        EXPECT_EQ(test::pondrilCode([&] { importText("m.mm", c.xml); }), c.code) << c.xml;
        // Whatever the failure, exactly one file is left: the source copy.
        EXPECT_EQ(test::filesIn(assets).size(), 1u) << c.xml;
    }
    try {
        // A map element with no node at all; only the message shown to the user is checked here.
        importText("m.mm", "<map/>");
    } catch (const Error& e) {
        EXPECT_EQ(e.displayText(), "文件里没有找到可导入的节点。");
    }
}

TEST_F(ImportFreeMind, HostileEntitiesReadNothingFromOutside) {
    // Each entity from b to j refers ten times to the one before, and a holds ten characters, so
    // &j; would stand for 10^10 characters; the import has to fail with an error outside the
    // pondril domain instead.
    std::string laughs = "<!DOCTYPE map [<!ENTITY a \"aaaaaaaaaa\">";
    std::string previous = "a";
    for (char n = 'b'; n <= 'j'; ++n) {
        std::string value;
        for (int k = 0; k < 10; ++k)
            value += "&" + previous + ";";
        laughs += std::string("<!ENTITY ") + n + " \"" + value + "\">";
        previous = std::string(1, n);
    }
    laughs += "]><map><node><richcontent TYPE='NODE'>&j;</richcontent></node></map>";
    EXPECT_EQ(test::pondrilCode([&] { importText("laughs.mm", laughs); }), -1);

    writeFileAtomically(dir / "secret.txt", "TOP SECRET");
    // An external entity naming a file in the same folder: the import succeeds, but the note keeps
    // only its paragraph break and none of the file's text.
    auto result = importText(
        "leak.mm", "<!DOCTYPE map [<!ENTITY x SYSTEM \"file://" + (dir / "secret.txt").string() +
                       "\">]><map><node TEXT='a'><richcontent TYPE='NOTE'><p>&x;</p>"
                       "</richcontent></node></map>");
    const Thought& root = result.records.at(0).roots.at(0);
    EXPECT_EQ(root.text, "a");
    EXPECT_EQ(root.note, "\n");
}

TEST_F(ImportFreeMind, DeclaredEncodingsAreReadAsText) {
    // Hand-made files: GBK with trail bytes in the ASCII range (乗 is 81 5C, 丂 81 40), Big5
    // (功 A5 5C), GB18030 with four-byte sequences outside the BMP.
    struct Case {
        const char* file;
        const char* root;
        const char* child;
        const char* note;
    };
    const std::vector<Case> cases = {
        {"gbk.mm", "思维导图", "表格乗丂", "备注：中文笔记\n"},
        {"big5.mm", "繁體中文", "功能許可", "備註：繁體筆記\n"},
        {"gb18030.mm", "四字节", "𠀀与😀", "备注𠀁\n"},
    };
    for (const Case& c : cases) {
        auto result = importText(c.file, test::fixture(c.file));
        ASSERT_EQ(result.records.size(), 1u) << c.file;
        const Thought& root = result.records[0].roots.at(0);
        EXPECT_EQ(root.text, c.root) << c.file;
        ASSERT_EQ(root.children.size(), 1u) << c.file;
        EXPECT_EQ(root.children[0].text, c.child) << c.file;
        EXPECT_EQ(root.children[0].note, c.note) << c.file;
    }

    // The encodings expat reads itself, and a UTF-8 byte-order mark, stay its own business.
    auto latin = importText("latin.mm", "<?xml version='1.0' encoding='ISO-8859-1'?>"
                                        "<map><node TEXT='caf\xE9'/></map>");
    // The byte E9 declared as ISO-8859-1 arrives as é in UTF-8.
    EXPECT_EQ(latin.records.at(0).roots.at(0).text, "café");
    auto marked = importText("bom.mm", "\xEF\xBB\xBF<map><node TEXT='标'/></map>");
    // The byte-order mark is dropped rather than kept in the root's text.
    EXPECT_EQ(marked.records.at(0).roots.at(0).text, "标");
}

TEST_F(ImportFreeMind, TextThatIsNoneOfItsEncodingFails) {
    struct Case {
        std::string xml;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><map><node TEXT='a'/></map>",
         "unknown encoding"},
        // 0x81 0x0A is no GBK character.
        {"<?xml version=\"1.0\" encoding=\"GBK\"?>\n<map><node TEXT='\xCB\xBC\x81\n'/></map>",
         "无法解析 XML（第 2 行，第 20 个字节）：不是有效的 GBK 文本。"},
    };
    for (const Case& c : cases) {
        fs::remove_all(assets);
        auto error = test::thrownError([&] { importText("bad.mm", c.xml); });
        ASSERT_TRUE(error) << c.shown;
        // Matched as a substring, since the shown text may hold more than the cause being checked.
        EXPECT_NE(error->displayText().find(c.shown), std::string::npos) << error->displayText();
        // A decoding failure also keeps the source copy.
        EXPECT_EQ(test::filesIn(assets).size(), 1u) << c.shown;
    }
}

// A program that is ending stops an import: asked before the source is copied, it leaves
// nothing; asked once the copy is whole, it keeps that copy and converts nothing.
TEST_F(ImportFreeMind, AStoppedImportLeavesNothingAndConvertsNothing) {
    writeFileAtomically(dir / "m.mm", test::fixture("sample.mm"));
    // The stop request is asked during the import: the first asks to stop at once, the second only
    // once the assets folder holds a file, which is the whole source copy.
    const std::vector<std::pair<const char*, StopRequest>> cases = {
        {"at once",
         [] {
             return true;
         }},
        {"once copied",
         [this] {
             return !test::filesIn(assets).empty();
         }},
    };
    for (const auto& [when, stop] : cases) {
        fs::remove_all(assets);
        // maxImportInflatedBytes is passed only to reach the stop parameter that follows it.
        EXPECT_THROW(importMapFile(dir / "m.mm", assets, maxImportInflatedBytes, stop),
                     CopyCancelled)
            << when;
        EXPECT_EQ(test::filesIn(assets).size(), std::string(when) == "at once" ? 0u : 1u) << when;
    }
}
