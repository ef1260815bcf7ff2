/*
 * Checks the reader that turns XML text into a MapElement tree. Each test builds a document in
 * memory, reads it with MapXML::read, and checks the resulting tree. It checks element names,
 * which lose their prefixes, and attribute names, which are kept as written. It also checks text
 * gathered per subtree, pre-order descendant search, and the Error thrown when expat rejects or
 * stops a document. The helpers build documents of a chosen depth or element count to probe the
 * reader's limits. failure() captures an expected throw so that its domain and code can be
 * checked.
 */
#include "import/MapXML.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "support/TempDir.hpp"

#include <expat.h>
#include <gtest/gtest.h>

using namespace pondril;

namespace {

// Opens `levels` nested <e> elements, then closes them all. nested(3) is "<e><e><e></e></e></e>",
// and depthOf counts that as 3.
std::string nested(std::size_t levels) {
    std::string open, close;
    for (std::size_t i = 0; i < levels; ++i) {
        open += "<e>";
        close += "</e>";
    }
    return open + close;
}

// The loop starts at 1, so the document holds exactly `elements` elements counting the root <r>.
// flat(3) is "<r><c/><c/></r>", and flat(0) and flat(1) both give "<r></r>".
std::string flat(std::size_t elements) {
    std::string doc = "<r>";
    for (std::size_t i = 1; i < elements; ++i)
        doc += "<c/>";
    return doc + "</r>";
}

// A leaf counts 1, and each parent adds one to its deepest child. The recursion goes as deep as
// the tree, which here is at most 161 levels.
std::size_t depthOf(const MapElement& e) {
    std::size_t deepest = 0;
    for (const auto& c : e.children())
        deepest = std::max(deepest, depthOf(c));
    return deepest + 1;
}

// The error the reader throws for `doc`; fails the test when it reads.
Error failure(const std::string& doc) {
    try {
        MapXML::read(doc);
    } catch (const Error& e) {
        return e;
    }
    // Reached only when read returned normally. The test is marked failed and an Error is still
    // returned, so the caller's checks run without crashing.
    ADD_FAILURE() << "read without error";
    return Error::pondril(0);
}

} // namespace

// 161 levels and 200,000 elements are the most accepted, and one more of either is refused. Both
// refusals surface as XML_ERROR_ABORTED, the code expat reports when a handler stops parsing,
// rather than as a syntax error.
TEST(MapXML, DepthAndElementLimitsAbortTheParser) {
    EXPECT_EQ(depthOf(MapXML::read(nested(161)).root()), 161u);
    Error tooDeep = failure(nested(162));
    EXPECT_EQ(tooDeep.domain(), "XML");
    EXPECT_EQ(tooDeep.code(), XML_ERROR_ABORTED);

    EXPECT_EQ(MapXML::read(flat(200'000)).root().children().size(), 199'999u);
    Error tooMany = failure(flat(200'001));
    EXPECT_EQ(tooMany.domain(), "XML");
    EXPECT_EQ(tooMany.code(), XML_ERROR_ABORTED);
}

// "a:b:title" is found as "title" and not as "b:title", so a name keeps only what follows its last
// colon. Attribute names keep their prefix, so "xhtml:src" is found and "src" is not.
TEST(MapXML, NamesLosePrefixesAndAttributesKeepThem) {
    const MapDocument document = MapXML::read(
        R"(<xmap:topic xmlns:xmap="urn:x" xmlns:xhtml="urn:h"><a:b:title>T</a:b:title>)"
        R"(<xhtml:p><xhtml:img xhtml:src="xap:attachments/a.png" alt="x"/></xhtml:p>)"
        R"(</xmap:topic>)");
    const MapElement& doc = document.root();
    EXPECT_EQ(doc.name(), "topic");
    ASSERT_NE(doc.child("title"), nullptr);
    EXPECT_EQ(doc.child("b:title"), nullptr);
    EXPECT_EQ(doc.child("title")->allText(), "T");
    auto images = doc.descendants("img");
    ASSERT_EQ(images.size(), 1u);
    ASSERT_NE(images[0]->attribute("xhtml:src"), nullptr);
    EXPECT_EQ(*images[0]->attribute("xhtml:src"), "xap:attachments/a.png");
    EXPECT_EQ(images[0]->attribute("src"), nullptr);
    EXPECT_EQ(*doc.child("p")->child("img")->attribute("alt"), "x");
    // Namespace declarations are plain attributes with namespace processing off.
    EXPECT_NE(doc.attribute("xmlns:xhtml"), nullptr);
}

// In these cases p, div and li end their text with a newline, and br adds one where it stands.
// CDATA, comments and processing instructions add nothing. Entities and character references are
// decoded, and whitespace between elements is kept.
TEST(MapXML, ContentRunsTextTogetherWithLineBreaksAfterParagraphs) {
    struct Case {
        const char* doc;
        const char* content;
    } cases[] = {
        {"<p>one <b>two</b> three</p>", "one two three"},
        {"<d><p>A</p><p>B</p></d>", "A\nB\n"},
        {"<d>x<br/>y</d>", "x\ny"},
        {"<d><div>a</div><ul><li>1</li><li>2</li></ul></d>", "a\n1\n2\n"},
        {"<d>\n  <e/>\n  <e/>\n</d>", "\n  \n  \n"},
        {"<d>x<![CDATA[hidden]]>y</d>", "xy"},
        {"<d>a<!-- note -->b<?pi data?>c</d>", "abc"},
        {"<d>&lt;&amp;&#x4E2D;</d>", "<&中"},
        {"<d><x:p>prefixed</x:p></d>", "prefixed\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapXML::read(c.doc).root().allText(), c.content) << c.doc;
    // Each element holds its own subtree's text.
    const MapDocument document = MapXML::read("<d>a<p>b<i>c</i></p>d</d>");
    const MapElement& doc = document.root();
    // The paragraph's content runs its own "b" and its child i's "c" together.
    EXPECT_EQ(doc.child("p")->content(), "bc");
    EXPECT_EQ(doc.child("p")->child("i")->content(), "c");
}

// The ids come back in document pre-order, and the element searched from is not included.
TEST(MapXML, DescendantsInPreOrderWithoutTheElementItself) {
    const MapDocument document =
        MapXML::read(R"(<n id="0"><n id="1"><m/><n id="2"/></n><n id="3"/></n>)");
    const MapElement& doc = document.root();
    auto found = doc.descendants("n");
    std::vector<std::string> ids;
    for (const MapElement* e : found)
        ids.emplace_back(*e->attribute("id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
    // children()[1] is the element with id 3, which has no children.
    EXPECT_TRUE(doc.children()[1].descendants("n").empty());
    EXPECT_EQ(doc.child("m"), nullptr); // only direct children
}

// Covers empty and blank input, an unclosed tag, a mismatched tag, bare text, two roots and a
// repeated attribute. Each must give a nonzero expat code and a non-empty description.
TEST(MapXML, BadDocumentsFailWithTheParserError) {
    for (const char* doc : {"", "   ", "<a>", "<a></b>", "text", "<a/><b/>", "<a x='1' x='2'/>"}) {
        Error e = failure(doc);
        EXPECT_EQ(e.domain(), "XML") << doc;
        EXPECT_NE(e.code(), XML_ERROR_NONE) << doc;
        EXPECT_FALSE(e.description().empty()) << doc;
    }
}

TEST(MapXML, EntitiesNeverReachOutsideTheDocument) {
    // Billion laughs: expansion is stopped by the parser long before it grows.
    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">)";
    // lol1 to lol9 each hold ten references to the entity before. Fully expanded, &lol9; would be
    // 10^9 copies of "lol".
    std::string previous = "lol";
    for (int i = 1; i <= 9; ++i) {
        std::string name = "lol" + std::to_string(i);
        std::string value;
        for (int k = 0; k < 10; ++k)
            value += "&" + previous + ";";
        laughs += "<!ENTITY " + name + " \"" + value + "\">";
        previous = name;
    }
    laughs += "]><lolz>&lol9;</lolz>";
    EXPECT_EQ(failure(laughs).domain(), "XML");

    // An external entity naming a local file, and an external DTD: neither is read.
    test::TempDir dir;
    writeFileAtomically(dir / "secret.txt", "TOP SECRET");
    writeFileAtomically(dir / "evil.dtd", "<!ENTITY leak \"TOP SECRET\">");
    // A file URL naming the secret, used as the SYSTEM identifier of entity x.
    std::string url = "file://" + (dir / "secret.txt").string();
    const MapDocument document = MapXML::read("<!DOCTYPE m [<!ENTITY x SYSTEM \"" + url +
                                              "\">]><m><p>before&x;after</p></m>");
    const MapElement& doc = document.root();
    // &x; adds nothing, so "before" and "after" meet. The trailing newline comes from the p
    // element.
    EXPECT_EQ(doc.allText(), "beforeafter\n");
    std::string dtd = "file://" + (dir / "evil.dtd").string();
    // The external DTD would define `leak`. Whether the reader throws on the undefined entity or
    // reads on, "SECRET" must not appear in the text.
    try {
        const MapDocument viaDtdDocument =
            MapXML::read("<!DOCTYPE m SYSTEM \"" + dtd + "\"><m>a&leak;b</m>");
        const MapElement& viaDtd = viaDtdDocument.root();
        EXPECT_EQ(viaDtd.allText().find("SECRET"), std::string::npos);
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), "XML"); // an undefined entity is also fine
    }
}
