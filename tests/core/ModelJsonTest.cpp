/*
 * Checks the JSON encoding and decoding of thoughts, records, libraries and notebooks. Absent,
 * null and empty optionals must stay distinct. Dates, UUID case and escapes must round-trip
 * exactly, byte for byte. A single fault anywhere must fail the whole document, and invalid UTF-8
 * must be repaired in place. Further tests cover byte-order marks, nesting limits and encodings
 * kept per record in EncodedRoots. The node() and library() helpers splice JSON around two fixed
 * UUIDs so that each case alters a single field.
 */
#include "model/ModelJson.hpp"
#include "editor/Tree.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/Utf8.hpp"
#include "support/DeepNesting.hpp"
#include "support/Synthetic.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace pondril;

namespace {

// Written in upper case, which lets the lower-casing test find them again after re-encoding.
const char* const idA = "0F8E3B52-6C1D-4E7A-9B2F-1A2B3C4D5E6F";
const char* const idB = "11111111-2222-4333-8444-555555555555";

// One thought with every required key. `extra` is spliced in before the closing brace, so it must
// begin with a comma, as in node(R"(,"revisit":"yes")").
std::string node(const std::string& extra = "", const std::string& children = "[]") {
    return std::string(R"({"id":")") + idA + R"(","text":"t","children":)" + children +
           R"(,"folded":false)" + extra + "}";
}

// One record holding `roots` whose id is also the library's active id.
std::string library(const std::string& roots) {
    return std::string(R"({"records":[{"id":")") + idB + R"(","title":"T","roots":)" + roots +
           R"(,"updated":1.5}],"active":")" + idB + R"("})";
}

} // namespace

// An absent optional writes no key at all. A set one writes its key even when the value is false,
// empty or "". Each of the four values decodes back equal to itself and unequal to the others.
TEST(ModelJson, OptionalsKeepAbsentApartFromEmpty) {
    Thought bare("x");
    Thought withFalse = bare;
    withFalse.revisit = false;
    Thought withEmpty = bare;
    withEmpty.attachments = std::vector<Attachment>{};
    Thought withBlankNote = bare;
    withBlankNote.note = "";

    EXPECT_NE(bare, withFalse);
    EXPECT_NE(bare, withEmpty);
    EXPECT_NE(bare, withBlankNote);

    std::string bareJson = encodeThoughts({bare});
    EXPECT_EQ(bareJson.find("revisit"), std::string::npos);
    EXPECT_EQ(bareJson.find("attachments"), std::string::npos);
    EXPECT_EQ(bareJson.find("note"), std::string::npos);
    EXPECT_NE(encodeThoughts({withFalse}).find(R"("revisit":false)"), std::string::npos);
    EXPECT_NE(encodeThoughts({withEmpty}).find(R"("attachments":[])"), std::string::npos);
    EXPECT_NE(encodeThoughts({withBlankNote}).find(R"("note":"")"), std::string::npos);

    for (const auto& t : {bare, withFalse, withEmpty, withBlankNote})
        EXPECT_EQ(decodeThoughts(encodeThoughts({t})), Forest{t});
}

// The output must be one line with no space after colons. Record 1 has no created date and record
// 2 has a long fraction. The text mixes quote, backslash, newline, tab and a control byte so that
// every escape is used. Encoding the decoded library must give the same bytes again.
TEST(ModelJson, LibraryRoundTripKeepsEverything) {
    test::SyntheticOptions options;
    options.records = 4;
    options.nodes = 400;
    options.attachmentShare = 0.3;
    Library original = test::syntheticLibrary(options);
    original.records[1].created = std::nullopt;
    original.records[2].updated = Date{123456789.123456789};
    original.records[0].roots[0].text = "引号\"反斜杠\\换行\n制表\t\x01 end";

    std::string json = encodeLibrary(original);
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_EQ(json.find(": "), std::string::npos);

    Library back = decodeLibrary(json);
    ASSERT_EQ(back.records.size(), original.records.size());
    EXPECT_EQ(back.active, original.active);
    for (std::size_t i = 0; i < back.records.size(); ++i) {
        EXPECT_EQ(back.records[i].id, original.records[i].id);
        EXPECT_EQ(back.records[i].title, original.records[i].title);
        EXPECT_EQ(back.records[i].roots, original.records[i].roots);
        EXPECT_EQ(back.records[i].updated, original.records[i].updated);
        EXPECT_EQ(back.records[i].created, original.records[i].created);
    }
    EXPECT_FALSE(back.records[1].created.has_value());
    EXPECT_EQ(encodeLibrary(back), json);
}

TEST(ModelJson, UuidsAreUpperCaseAndReadInEitherCase) {
    std::string lower = library("[" + node() + "]");
    // Only A–F are lowered, which leaves the rest of the JSON unchanged.
    for (auto& c : lower)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    Library back = decodeLibrary(lower);
    std::string again = encodeLibrary(back);
    EXPECT_NE(again.find(idA), std::string::npos);
    EXPECT_NE(again.find(idB), std::string::npos);
}

// null reads as absent, so nothing is written back for it. Unknown keys such as "future" are
// dropped when reading and never written.
TEST(ModelJson, NullOptionalsAreAbsentAndUnknownKeysIgnored) {
    Forest roots = decodeThoughts(
        "[" + node(R"(,"note":null,"attachments":null,"revisit":null,"future":{"x":[1]})") + "]");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_FALSE(roots[0].note);
    EXPECT_FALSE(roots[0].attachments);
    EXPECT_FALSE(roots[0].revisit);
    EXPECT_EQ(encodeThoughts(roots).find("future"), std::string::npos);

    Record r = decodeRecord(std::string(R"({"id":")") + idB +
                            R"(","title":"","roots":[],"updated":0,"created":null})");
    EXPECT_FALSE(r.created);
    EXPECT_EQ(encodeRecord(r).find("created"), std::string::npos);
}

TEST(ModelJson, EmptyRecordsListDecodes) {
    Library lib = decodeLibrary(std::string(R"({"records":[],"active":")") + idA + R"("})");
    EXPECT_TRUE(lib.records.empty());
}

// Each case holds one fault, some of them one level down. The faults include a child missing
// "folded", wrong value types, a bad uuid, an attachment lacking a key, no "active" key and null
// for a required key. Each must throw rather than yield part of a library.
TEST(ModelJson, AnyFaultFailsTheWholeDocument) {
    std::string deepMissingFolded = R"([{"id":")" + std::string(idA) +
                                    R"(","text":"","children":[{"id":")" + idA +
                                    R"(","text":"","children":[]}],"folded":false}])";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "{"},
        {"folded missing deep", library(deepMissingFolded)},
        {"folded as string", library(R"([{"id":")" + std::string(idA) +
                                     R"(","text":"","children":[],"folded":"no"}])")},
        {"text as number", library(R"([{"id":")" + std::string(idA) +
                                   R"(","text":5,"children":[],"folded":false}])")},
        {"bad uuid", library(R"([{"id":"nope","text":"","children":[],"folded":false}])")},
        {"revisit as string", library("[" + node(R"(,"revisit":"yes")") + "]")},
        {"attachment without image", library("[" +
                                             node(R"(,"attachments":[{"id":")" + std::string(idA) +
                                                  R"(","name":"a","filename":"b"}])") +
                                             "]")},
        {"updated as string", std::string(R"({"records":[{"id":")") + idB +
                                  R"(","title":"T","roots":[],"updated":"1"}],"active":")" + idB +
                                  R"("})"},
        {"active missing", std::string(R"({"records":[]})")},
        {"required null", library(R"([{"id":null,"text":"","children":[],"folded":false}])")},
    };
    for (const auto& [name, json] : cases) {
        try {
            decodeLibrary(json);
            ADD_FAILURE() << name << " decoded";
        } catch (const Error& e) {
            EXPECT_FALSE(e.description().empty()) << name;
        }
    }
}

// 0.1 is written as the shortest digits that read back to the same double. The created date keeps
// all seventeen significant digits.
TEST(ModelJson, DatesKeepFractionsAndShortestDigits) {
    Record r(Uuid::random(), "d", {}, Date{0.1}, Date{-1234.5678901234567});
    std::string json = encodeRecord(r);
    EXPECT_NE(json.find(R"("updated":0.1)"), std::string::npos);
    Record back = decodeRecord(json);
    EXPECT_EQ(back.updated.seconds, 0.1);
    EXPECT_EQ(back.created->seconds, -1234.5678901234567);
}

// Libraries holding numbers past 64-bit integers: every record loads and is saved again.
TEST(ModelJson, LibrariesWithNumbersBeyondSixtyFourBitsLoadAndSaveEveryRecord) {
    // PONDRIL_FIXTURES is a directory given to the build.
    const std::string dir = std::string(PONDRIL_FIXTURES) + "/json/";
    Library unknown =
        decodeLibrary(readWholeFile(dir + "library-unknown-keys-beyond-64-bits.json"));
    ASSERT_EQ(unknown.records.size(), 2u);
    EXPECT_EQ(unknown.records[0].title, "甲");
    EXPECT_EQ(unknown.records[0].roots.at(0).text, "节点");
    EXPECT_EQ(unknown.records[0].updated.seconds, 1.5);
    // -9223372036854775808 is -2^63, read as a double.
    EXPECT_EQ(unknown.records[1].updated.seconds, -9223372036854775808.0);
    EXPECT_EQ(unknown.records[1].created->seconds, 2);

    Library far = decodeLibrary(readWholeFile(dir + "library-updated-1e20.json"));
    ASSERT_EQ(far.records.size(), 2u);
    EXPECT_EQ(far.records[0].updated.seconds, 1e20);
    EXPECT_EQ(far.records[0].created->seconds, 1e20);
    EXPECT_EQ(far.records[0].roots.at(0).text, "很久以后");

    // Each library is saved, read back and saved again, and the two saves must match byte for
    // byte.
    for (const Library* library : {&unknown, &far}) {
        std::string saved = encodeLibrary(*library);
        Library back = decodeLibrary(saved);
        ASSERT_EQ(back.records.size(), library->records.size());
        for (std::size_t i = 0; i < back.records.size(); ++i) {
            EXPECT_EQ(back.records[i].id, library->records[i].id);
            EXPECT_EQ(back.records[i].roots, library->records[i].roots);
            EXPECT_EQ(back.records[i].updated, library->records[i].updated);
            EXPECT_EQ(back.records[i].created, library->records[i].created);
        }
        EXPECT_EQ(encodeLibrary(back), saved);
    }
    // Large values are written in exponent form.
    EXPECT_NE(encodeLibrary(far).find(R"("updated":1e+20,"created":1e+20)"), std::string::npos);
}

TEST(ModelJson, InvalidUtf8IsWrittenAsReplacementAndReadsBack) {
    // 0xFF and a lone 0xC3 are each one invalid part, so each becomes one U+FFFD (EF BF BD). The
    // '(' after 0xC3 is kept.
    Thought t(std::string("ok\xFF\xC3(") + "中");
    Forest back = decodeThoughts(encodeThoughts({t}));
    EXPECT_EQ(back[0].text, "ok\xEF\xBF\xBD\xEF\xBF\xBD(中");
    // A cut-off sequence is one invalid part, and one replacement.
    EXPECT_EQ(decodeThoughts(encodeThoughts({Thought("\xE4\xB8!")}))[0].text, "\xEF\xBF\xBD!");
}

// The writer checks UTF-8 a stretch of the document at a time and writes it in chunks: in a
// document of many of them, every invalid part still becomes one U+FFFD where it stood, in
// nodes, in a note longer than a chunk and in the titles around roots encoded before.
TEST(ModelJson, InvalidUtf8IsRepairedInPlaceThroughoutALargeDocument) {
    // The pieces mix valid multibyte text, a lone 0xFF, a cut-off E4 B8, and a quote and newline
    // that need escapes. Each step adds 3 to the shared `next` and appends pieces[next % 7] and
    // pieces[next % 5]. Every call therefore continues the pattern, and the result may overrun
    // `length`; text(0) is "".
    const std::vector<std::string> pieces = {"中文", "\xFF", "ab", "\xE4\xB8", "\"", "\n", "é"};
    std::size_t next = 0;
    auto text = [&](std::size_t length) {
        std::string out;
        while (out.size() < length) {
            next += 3;
            out += pieces[next % pieces.size()] + pieces[next % 5];
        }
        return out;
    };
    Forest roots;
    for (int i = 0; i < 4000; ++i)
        roots.push_back(Thought(text(i % 40)));
    roots[1234].note = text(200 * 1024);
    const Library library{{Record(Uuid::random(), text(30), roots, Date{1}),
                           Record(Uuid::random(), "\xC3", {}, Date{2})},
                          Uuid::random()};
    EncodedRoots encoded;
    // Elements of a braced list are evaluated in order. So the library is encoded plainly first,
    // then with `encoded`, then with `encoded` again after the second call could keep encodings in
    // it. All three texts must decode to the same repaired values.
    for (const std::string& json :
         {encodeLibrary(library), encodeLibrary(library.records, library.active, &encoded),
          encodeLibrary(library.records, library.active, &encoded)}) {
        const Library back = decodeLibrary(json);
        ASSERT_EQ(back.records.size(), 2u);
        EXPECT_EQ(back.records[0].title, replacingInvalidUtf8(library.records[0].title));
        EXPECT_EQ(back.records[1].title, "\uFFFD");
        const Forest& nodes = back.records[0].roots;
        ASSERT_EQ(nodes.size(), roots.size());
        for (std::size_t i = 0; i < roots.size(); ++i)
            ASSERT_EQ(nodes[i].text, replacingInvalidUtf8(roots[i].text)) << i;
        EXPECT_EQ(*nodes[1234].note, replacingInvalidUtf8(*roots[1234].note));
    }
}

// The writer looks at text several bytes at a time: a byte that needs an escape or a repair
// is caught at every offset, after plain ASCII and after other UTF-8 alike.
TEST(ModelJson, EveryByteThatNeedsAnEscapeIsCaughtWhereverItStands) {
    // Each pair is the byte written and what must read back. Escaped bytes come back as
    // themselves, and invalid bytes come back as U+FFFD.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"", "\""},     {"\\", "\\"}, {"\n", "\n"},       {"\x01", "\x01"},      {"\x1F", "\x1F"},
        {"\x7F", "\x7F"}, {" ", " "},   {"\xFF", "\uFFFD"}, {"\xE4\xB8", "\uFFFD"}};
    // Pads with 0 to 17 copies of one-byte 'a' or three-byte '中' on both sides. The byte under
    // test therefore lands at every offset, after ASCII or after multibyte text.
    for (const std::string& unit : {std::string("a"), std::string("中")})
        for (std::size_t before = 0; before < 18; ++before)
            for (const auto& [written, read] : cases) {
                std::string pad;
                for (std::size_t i = 0; i < before; ++i)
                    pad += unit;
                Thought t(pad + written + pad + "end");
                SCOPED_TRACE(t.text);
                EXPECT_EQ(decodeThoughts(encodeThoughts({t}))[0].text, pad + read + pad + "end");
            }
}

// Kept encodings of unchanged records never stand in for nodes that changed since, however
// the change was made: in place, by a copy that replaced the nodes, or by undoing to a copy.
TEST(ModelJson, KeptEncodingsFollowEveryChangeOfTheNodes) {
    test::SyntheticOptions options;
    options.records = 3;
    options.nodes = 300;
    Library library = test::syntheticLibrary(options);
    EncodedRoots kept;
    // The first call fills `kept` and must already match a fresh encoding.
    EXPECT_EQ(encodeLibrary(library.records, library.active, &kept), encodeLibrary(library));
    const Forest before = library.records[1].roots;
    const Uuid deep = library.records[1].roots[0].children[0].id;
    // The changes pile up in order. Change 1 edits a deep text in place, and change 2 sets a note
    // through mutate(). Change 3 puts back the copy `before`, which undoes change 1. Change 4
    // empties record 0, and change 5 adds a child below the deep node.
    const std::vector<std::function<void()>> changes = {
        [&] { library.records[1].roots[0].children[0].text = "改过"; },
        [&] {
            mutate(library.records[2].roots, library.records[2].roots[0].id,
                   [](Thought& t) { t.note = "新的"; });
        },
        [&] { library.records[1].roots = before; },
        [&] { library.records[0].roots = {}; },
        [&] { library.records[1].roots[0].children[0].children.push_back(Thought("深处")); },
    };
    for (const auto& change : changes) {
        change();
        EXPECT_EQ(encodeLibrary(library.records, library.active, &kept), encodeLibrary(library));
    }
    // The deep node's id is unchanged after the restore and the added grandchild.
    EXPECT_EQ(decodeLibrary(encodeLibrary(library.records, library.active, &kept))
                  .records[1]
                  .roots[0]
                  .children[0]
                  .id,
              deep);
}

TEST(ModelJson, DeepNestingWithinTheLimitRoundTripsAndBeyondFails) {
    // 2000 levels are within the limit. The 100,000 levels of "[{" below must throw Error instead.
    Forest deep = test::nodeChain(2000);
    EXPECT_EQ(decodeThoughts(encodeThoughts(deep)), deep);

    std::string tooDeep;
    for (int i = 0; i < 100000; ++i)
        tooDeep +=
            R"([{"id":"0F8E3B52-6C1D-4E7A-9B2F-1A2B3C4D5E6F","text":"","folded":false,"children":)";
    tooDeep += "[]";
    for (int i = 0; i < 100000; ++i)
        tooDeep += "}]";
    EXPECT_THROW(decodeThoughts(tooDeep), Error);
}

TEST(ModelJson, AByteOrderMarkBeforeTheDocumentIsSkipped) {
    // Written by editors on other systems before library.json, a bin file or a backup's
    // library.json; only at the very start is it no fault.
    const std::string mark = "\xEF\xBB\xBF";
    const std::string record =
        std::string(R"({"id":")") + idB + R"(","title":"T","roots":[],"updated":1.5})";
    EXPECT_EQ(decodeLibrary(mark + library("[" + node() + "]")).records.at(0).roots.at(0).text,
              "t");
    EXPECT_EQ(decodeRecord(mark + record).title, "T");
    EXPECT_EQ(decodeNotebook(mark + R"({"roots":[]})").roots.size(), 0u);
    // Only one mark is skipped, so a second mark is a fault.
    EXPECT_THROW(decodeLibrary(mark + mark + library("[]")), Error);
    // A mark after a space is no longer at the start, so the record fails.
    EXPECT_THROW(decodeRecord(" " + mark + record), Error);
}

// The nesting check after edits of a map it measured before: each version is told by its own
// nodes, whatever the lists it shares with the versions measured earlier.
TEST(ModelJson, NestingIsCheckedAnewWhereAMapChanged) {
    Forest chain = test::nodeChain(maxNodeDepth);
    Forest wide;
    wide.push_back(Thought("root"));
    wide[0].children = chain;
    wide.push_back(Thought("other"));
    // Under an extra root, the chain reaches maxNodeDepth + 1 levels.
    EXPECT_TRUE(nestsTooDeep(wide)); // the chain under a root: one level too many
    EXPECT_FALSE(nestsTooDeep(chain));

    // One more child under the chain's last node, in a copy that shares the rest. The way
    // down is taken anew for each change, as the editor does (a list's elements are its own
    // only once it was written).
    auto lastOf = [](Forest& forest) -> Thought& {
        // Follows first children down maxNodeDepth − 1 levels and returns the chain's last node. A
        // chain of 3 would step twice.
        Forest* list = &forest;
        for (int level = 1; level < maxNodeDepth; ++level)
            list = &(*list)[0].children;
        return (*list)[0];
    };
    Forest deeper = chain;
    EXPECT_FALSE(nestsTooDeep(deeper));
    // deeper now measures maxNodeDepth + 1, while chain, which was measured before and shares
    // lists with it, must still measure as within the limit.
    lastOf(deeper).children.push_back(Thought("one more"));
    EXPECT_TRUE(nestsTooDeep(deeper));
    EXPECT_FALSE(nestsTooDeep(chain));

    // Taking the extra node out again, and cutting the chain short, each tell anew.
    lastOf(deeper).children.clear();
    EXPECT_FALSE(nestsTooDeep(deeper));
    Forest shorter = chain;
    // shorter keeps only two levels.
    shorter[0].children[0].children.clear();
    EXPECT_FALSE(nestsTooDeep(shorter));
    EXPECT_FALSE(nestsTooDeep({}));
}
