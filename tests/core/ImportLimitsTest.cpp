/*
 * Tests the size limits of importMapFile on generated documents, each just inside and one step
 * past its limit: 30,000 nodes over all sheets of an import (code 43), 150 topic levels (code 44)
 * and 300,000 picture references (code 49). The JSON cases are written as content.json inside a
 * zip archive and the FreeMind cases as plain XML. Each kind goes under a fixed name in a
 * temporary folder, so every call replaces the previous document.
 */
#include "ImportTestSupport.hpp"
#include "import/MapImport.hpp"
#include "model/FileIO.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

// A content.json sheet whose root has `children` leaf children.
std::string wideSheet(std::size_t children) {
    // The root plus `children` leaves, so wideSheet(14'999) holds 15,000 nodes.
    std::string s = R"({"rootTopic":{"title":"r","children":{"attached":[)";
    for (std::size_t i = 0; i < children; ++i)
        s += std::string(i ? "," : "") + R"({"title":"n"})";
    return s + "]}}}";
}

// A topic with a chain of `below` descendants, one per level.
std::string jsonChain(std::size_t below) {
    // `below` nested topics wrap the leaf, giving a depth of below + 1: jsonChain(149) is 150
    // levels.
    std::string open, close;
    for (std::size_t i = 0; i < below; ++i) {
        open += R"({"title":"t","children":{"attached":[)";
        close += "]}}";
    }
    return open + R"({"title":"leaf"})" + close;
}

std::string freeMindChain(std::size_t below) {
    std::string open = "<map>", close;
    // The loop runs below + 1 times, so freeMindChain(149) nests 150 nodes.
    for (std::size_t i = 0; i <= below; ++i) {
        open += "<node TEXT='t'>";
        close += "</node>";
    }
    return open + close + "</map>";
}

std::string freeMindWide(std::size_t nodes) {
    std::string s = "<map><node TEXT='r'>";
    // Starts at 1 because the root counts: freeMindWide(30'000) is the root and 29,999 children.
    for (std::size_t i = 1; i < nodes; ++i)
        s += "<node TEXT='n'/>";
    return s + "</node></map>";
}

// A leaf counts as 1, so a root with one child has depth 2.
std::size_t depth(const Thought& t) {
    std::size_t deepest = 0;
    for (const auto& c : t.children)
        deepest = std::max(deepest, depth(c));
    return deepest + 1;
}

class ImportLimits : public ::testing::Test {
protected:
    MapImportResult json(const std::string& content) {
        test::writeZip(dir / "big.xmind", {{"content.json", content}});
        return importMapFile(dir / "big.xmind", assets);
    }
    MapImportResult freeMind(const std::string& xml) {
        writeFileAtomically(dir / "big.mm", xml);
        return importMapFile(dir / "big.mm", assets);
    }

    test::TempDir dir;
    fs::path assets = dir / "Attachments";
};

} // namespace

TEST_F(ImportLimits, ThirtyThousandNodesOverAllSheets) {
    // Two sheets of 15,000 nodes each reach exactly the 30,000 limit and import.
    auto result = json("[" + wideSheet(14'999) + "," + wideSheet(14'999) + "]");
    test::expectWarningsSorted(result);
    EXPECT_EQ(result.nodes, 30'000u);
    EXPECT_EQ(result.records.size(), 2u);
    // Sheets of 15,000 and 15,001 nodes make 30,001, one past the limit.
    EXPECT_EQ(
        test::pondrilCode([&] { json("[" + wideSheet(14'999) + "," + wideSheet(15'000) + "]"); }),
        43);
    EXPECT_EQ(freeMind(freeMindWide(30'000)).nodes, 30'000u);
    test::expectPondrilError([&] { freeMind(freeMindWide(30'001)); }, 43,
                             "节点数量过多，请拆分文件后导入。");
}

TEST_F(ImportLimits, OneHundredFiftyTopicLevels) {
    auto fromJson = json("[{\"rootTopic\":" + jsonChain(149) + "}]");
    EXPECT_EQ(depth(fromJson.records.at(0).roots.at(0)), 150u);
    // One level more, 151 in all, fails with 44.
    EXPECT_EQ(test::pondrilCode([&] { json("[{\"rootTopic\":" + jsonChain(150) + "}]"); }), 44);

    auto fromXml = freeMind(freeMindChain(149));
    EXPECT_EQ(depth(fromXml.records.at(0).roots.at(0)), 150u);
    EXPECT_EQ(test::pondrilCode([&] { freeMind(freeMindChain(150)); }), 44);

    // Far deeper documents fail too, without exhausting the stack.
    EXPECT_NE(test::pondrilCode([&] { json("[{\"rootTopic\":" + jsonChain(100'000) + "}]"); }), 0);
    EXPECT_NE(test::pondrilCode([&] { freeMind(freeMindChain(100'000)); }), 0);
}

// A topic follows the pictures of every topic below it, so two nested topics over 150,000
// pictures follow 300,000 references: the most one import may. One picture more fails it.
TEST_F(ImportLimits, ThreeHundredThousandPictureReferences) {
    // The root and the leaf both follow the leaf's pictures, so n pictures in the note make 2n
    // references: 150,000 give 300,000.
    auto chainOver = [](std::size_t pictures) {
        std::string xml = "<map><node TEXT='r'><node TEXT='leaf'><richcontent TYPE='NOTE'>";
        for (std::size_t i = 0; i < pictures; ++i)
            xml += "<img src='p" + std::to_string(i) + ".png'/>";
        return xml + "</richcontent></node></node></map>";
    };
    MapImportResult within = freeMind(chainOver(150'000));
    // The pictures add no nodes: only the root and the leaf count.
    EXPECT_EQ(within.nodes, 2u);
    test::expectPondrilError([&] { freeMind(chainOver(150'001)); }, 49,
                             "图片引用过多，请拆分文件后导入。");
}
