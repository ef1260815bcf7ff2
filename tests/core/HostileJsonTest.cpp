// Stored JSON that no version of the program wrote: each must end in a clear error or, where it
// is valid, read back exactly after the program writes it again.
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "support/DeepNesting.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

// A fixed, well-formed id used for every record, node, attachment and active id in the hand-built
// documents. The documents that decode show that the same id in different objects is accepted;
// only the same key twice in one object fails.
const std::string idA = "0F8E3B52-6C1D-4E7A-9B2F-1A2B3C4D5E6F";

// The description of the error `decode` fails with; a test failure when it decodes.
std::string failure(const std::function<void()>& decode) {
    // Only an Error counts as the expected failure, and any other exception escapes and fails the
    // test itself. A decode that returns normally reaches ADD_FAILURE and yields an empty
    // description, which expectClear then also reports.
    try {
        decode();
    } catch (const Error& error) {
        return error.description();
    }
    ADD_FAILURE() << "decoded";
    return {};
}

// A description fit for an alert: present and a few lines at most.
void expectClear(const std::string& description, const std::string& name) {
    EXPECT_FALSE(description.empty()) << name;
    // The bound is in UTF-8 bytes, not characters. The substr keeps a huge message, such as one
    // that echoes a deep document, from flooding the log.
    EXPECT_LT(description.size(), 400u) << name << ": " << description.substr(0, 400);
}

// Compares field by field so that active and both dates are checked, with roots compared through
// Forest equality. The ASSERT on the count stops the loop before it indexes past the shorter list.
void expectSameLibrary(const Library& a, const Library& b) {
    EXPECT_EQ(a.active, b.active);
    ASSERT_EQ(a.records.size(), b.records.size());
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        EXPECT_EQ(a.records[i].id, b.records[i].id);
        EXPECT_EQ(a.records[i].title, b.records[i].title);
        EXPECT_EQ(a.records[i].roots, b.records[i].roots);
        EXPECT_EQ(a.records[i].updated, b.records[i].updated);
        EXPECT_EQ(a.records[i].created, b.records[i].created);
    }
}

// `fields` is spliced in after folded, so a non-empty argument must begin with a comma. node("")
// is a minimal node with no children.
std::string node(const std::string& fields) {
    return R"({"id":")" + idA + R"(","text":"t","children":[],"folded":false)" + fields + "}";
}

// `roots` is inserted raw as the record's roots value, so callers pass a whole JSON array.
std::string libraryWithRoots(const std::string& roots) {
    return R"({"records":[{"id":")" + idA + R"(","title":"T","roots":)" + roots +
           R"(,"updated":1}],"active":")" + idA + R"("})";
}

// A library of one record with `recordFields` after its roots, and `libraryFields` after its
// active id.
std::string libraryWith(const std::string& recordFields, const std::string& libraryFields = "") {
    // `recordFields` must not begin with a comma, and `libraryFields` must. The one node's
    // attachment has size 1e999, which no double holds. Every test that decodes these documents
    // successfully shows that this size does not fail the read.
    return R"({"records":[{"id":")" + idA + R"(","title":"T","roots":[)" +
           node(R"(,"attachments":[{"id":")" + idA +
                R"(","name":"a","filename":"f","image":false,"size":1e999}])") +
           "]," + recordFields + R"(}],"active":")" + idA + "\"" + libraryFields + "}";
}

// Writes `library` and reads it back: the same records, and the same bytes when written again.
void expectReadsBack(const Library& library, const std::string& name) {
    // One round trip must give equal records. Encoding the decoded copy must then give the same
    // bytes, so encoding is stable on its own output.
    SCOPED_TRACE(name);
    std::string written = encodeLibrary(library);
    Library back = decodeLibrary(written);
    expectSameLibrary(back, library);
    EXPECT_EQ(encodeLibrary(back), written);
}

} // namespace

// Three depths past the limit must each end in an Error whose text carries maxNodeDepth, including
// one 100000 levels deep. Chains of 2000 levels and of exactly maxNodeDepth must then round trip,
// both as a library and as a bare forest.
TEST(HostileJson, NestingPastTheLimitFailsClearlyAndWithinItReadsBack) {
    for (int depth : {100000, maxNodeDepth + 1, maxNodeDepth + 3}) {
        std::string json = test::deeplyNestedLibraryJson(depth);
        std::string description = failure([&] { decodeLibrary(json); });
        expectClear(description, std::to_string(depth) + " levels");
        EXPECT_NE(description.find(std::to_string(maxNodeDepth)), std::string::npos)
            << description.substr(0, 400);
    }
    for (int depth : {2000, maxNodeDepth}) {
        // The id is random, so active can only be set after the record exists. Date{1.5} shows
        // that fractional seconds survive the round trip.
        Library library{{Record(Uuid::random(), "深", test::nodeChain(depth), Date{1.5})}, {}};
        library.active = library.records[0].id;
        std::string written = encodeLibrary(library);
        Library back = decodeLibrary(written);
        expectSameLibrary(back, library);
        EXPECT_EQ(encodeLibrary(back), written);
        // The bare-forest encoders, the form the bin-file case below decodes, must also keep a
        // chain at the limit.
        EXPECT_EQ(decodeThoughts(encodeThoughts(library.records[0].roots)),
                  library.records[0].roots);
    }
}

// Only a chain of nodes is too deep as nodes; a deep value anywhere else is named by its place.
TEST(HostileJson, NestingTooDeepNamesWhatIsDeepAndWhere) {
    // Arrays nest with an empty one innermost, objects with a number.
    auto arrays = [](int levels) {
        // arrays(n) nests n arrays around nothing; arrays(2) is "[[]]".
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // objects(n) nests n one-key objects around a number; objects(2) is {"a":{"a":1}}.
    auto objects = [](int levels) {
        std::string nested;
        for (int i = 0; i < levels; ++i)
            nested += R"({"a":)";
        return nested + "1" + std::string(levels, '}');
    };
    const int limit = maxJsonNesting;
    // 6000 levels is deep enough that every case built from these must fail.
    const std::string array = arrays(6000), object = objects(6000);
    const std::string attachment =
        R"({"id":")" + idA + R"(","name":"a","filename":"f","image":false,"x":)" + array + "}";
    // The exact message for a node chain past maxNodeDepth. The cases that expect it compare the
    // whole description, with no place appended.
    const std::string deepNodes =
        "嵌套层级过深（节点超过 " + std::to_string(maxNodeDepth) + " 层）";

    struct Case {
        std::string name;
        std::function<void()> decode;
        std::string what;  // the description's fault
        std::string where; // its place, or nothing
    };
    const std::string tree = test::deeplyNestedLibraryJson(100000);
    // The offset lands just past `roots":` (7 bytes), so the cut-out forest starts at the roots
    // array. This is the bare array that a bin file holds.
    const std::size_t roots = tree.find("roots\":") + 7;
    const std::string forest = tree.substr(roots, tree.size() - roots - 3); // without "}]}"
    // A 6000-level object under an unknown key of one node: deep JSON that is not a chain of
    // nodes.
    const std::string deepInNode = libraryWithRoots("[" + node(R"(,"future":)" + object) + "]");
    const std::string chain = test::deeplyNestedLibraryJson(3);
    // Puts a node with a deep array into the first empty array of a three-level chain, its
    // innermost children. The expected place then runs through three children steps.
    const std::string deepInChain = chain.substr(0, chain.find("[]")) + "[" +
                                    node(R"(,"x":)" + array) + "]" +
                                    chain.substr(chain.find("[]") + 2);
    const std::vector<Case> cases = {
        {"a chain of nodes", [&] { decodeLibrary(tree); }, deepNodes, ""},
        {"a chain of nodes in a bin file", [&] { decodeThoughts(forest); }, deepNodes, ""},
        {"top level",
         [&] { decodeLibrary(libraryWith(R"("updated":1)", R"(,"future":)" + array)); },
         "JSON 嵌套层级过深", "future"},
        {"in a record", [&] { decodeLibrary(libraryWith(R"("updated":1,"future":)" + object)); },
         "JSON 嵌套层级过深", "records[0].future"},
        {"in a node", [&] { decodeLibrary(deepInNode); }, "JSON 嵌套层级过深",
         "records[0].roots[0].future"},
        {"in a node down a chain", [&] { decodeLibrary(deepInChain); }, "JSON 嵌套层级过深",
         "records[0].roots[0].children[0].children[0].children[0].x"},
        {"in an attachment",
         [&] {
             decodeLibrary(
                 libraryWithRoots("[" + node(R"(,"attachments":[)" + attachment + "]") + "]"));
         },
         "JSON 嵌套层级过深", "records[0].roots[0].attachments[0].x"},
        {"a known key of another type",
         [&] {
             decodeRecord(R"({"id":")" + idA + R"(","title":)" + array +
                          R"(,"roots":[],"updated":1})");
         },
         "JSON 嵌套层级过深", "title"},
        {"in a copied node", [&] { decodeThoughts("[" + node(R"(,"x":)" + array) + "]"); },
         "JSON 嵌套层级过深", "[0].x"},
        {"a long key",
         [&] {
             // The key is 300 bytes long, but the place shows only its first 32 followed by an
             // ellipsis, which keeps the message within the alert bound.
             decodeLibrary(
                 libraryWith(R"("updated":1,")" + std::string(300, 'k') + R"(":)" + array));
         },
         "JSON 嵌套层级过深", "records[0]." + std::string(32, 'k') + "…"},
        {"just past the limit, after values at it",
         [&] {
             // a and b are as deep as the library accepts and c is one array deeper. Only c may be
             // named, so the check must reach the value that is too deep and not stop at the first
             // deep one.
             decodeLibrary(libraryWith(R"("updated":1)", R"(,"a":)" + arrays(limit) + R"(,"b":)" +
                                                             objects(limit - 1) + R"(,"c":)" +
                                                             arrays(limit + 1)));
         },
         "JSON 嵌套层级过深", "c"},
        {"a document that is only an array", [&] { decodeLibrary(array); }, "JSON 嵌套层级过深",
         ""},
    };
    // The opening every format failure shares; both kinds of check below start from it.
    const std::string prefix = "未能读取数据，因为它的格式不正确：";
    for (const Case& c : cases) {
        const std::string description = failure(c.decode);
        expectClear(description, c.name);
        // A node chain that is too deep gets the prefix, the node message and a closing full stop,
        // with nothing else.
        if (c.what == deepNodes) {
            EXPECT_EQ(description, prefix + deepNodes + "。") << c.name;
            continue;
        }
        // Any other fault must start with the prefix and the fault. It must end with its place in
        // parentheses or, when no place is known, with the end of the depth wording.
        EXPECT_EQ(description.find(prefix + c.what), 0u) << c.name << ": " << description;
        EXPECT_TRUE(
            description.ends_with(c.where.empty() ? "层）。" : "（位置：" + c.where + "）。"))
            << c.name << ": " << description;
        // The node wording must be absent, so that deep JSON elsewhere is never reported as a deep
        // chain of nodes.
        EXPECT_EQ(description.find("节点"), std::string::npos) << c.name << ": " << description;
    }

    // At the limit, counting the library's own object, an unknown deep value is ignored.
    EXPECT_EQ(decodeLibrary(libraryWith(R"("updated":1)", R"(,"future":)" + objects(limit - 1)))
                  .records.size(),
              1u);
    // These are the same sizes as a and b in the last failing case, here accepted on their own
    // under an unknown key.
    EXPECT_EQ(decodeLibrary(libraryWith(R"("updated":1)", R"(,"future":)" + arrays(limit)))
                  .records.size(),
              1u);
}

// Each case breaks UTF-8 in its own way: a stray continuation byte, 0xFF, an overlong form, an
// encoded surrogate, a cut-off sequence, or an unpaired surrogate escape. Any of them fails the
// whole document, even inside the name of an unknown key whose value would otherwise be skipped.
TEST(HostileJson, InvalidUtf8AnywhereFailsTheDocument) {
    auto inNote = [](const std::string& text) {
        return libraryWithRoots("[" + node(",\"note\":\"" + text + "\"") + "]");
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"stray continuation byte in a title",
         R"({"records":[{"id":")" + idA + "\",\"title\":\"T\x80\"," +
             R"("roots":[],"updated":1}],"active":")" + idA + R"("})"},
        {"0xFF", inNote("a\xFF")},
        {"overlong slash", inNote("\xC0\xAF")},
        {"encoded surrogate", inNote("\xED\xA0\x80")},
        {"truncated sequence", inNote("中\xE4\xB8")},
        {"lone surrogate escape", inNote("\\ud800")},
        {"in an unknown key", libraryWithRoots("[" + node(",\"fut\xFEre\":1") + "]")},
    };
    for (const auto& [name, json] : cases)
        expectClear(failure([&] { decodeLibrary(json); }), name);
}

// Each case gives a known key twice in one object of a node, an attachment, a record or the
// library. Each must fail with the duplicate wording, even when the value repeats, when the first
// value is null, when the key is escaped, or when the first number is beyond 64 bits.
TEST(HostileJson, KnownKeysGivenTwiceFailAndUnknownOnesAreIgnored) {
    const std::string attachment =
        R"({"id":")" + idA + R"(","name":"a","name":"b","filename":"f","image":false})";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"folded", libraryWithRoots("[" + node(R"(,"folded":true)") + "]")},
        {"folded, same value", libraryWithRoots("[" + node(R"(,"folded":false)") + "]")},
        {"id",
         libraryWithRoots("[" + node(R"(,"id":"11111111-2222-4333-8444-555555555555")") + "]")},
        {"children", libraryWithRoots("[" + node(R"(,"children":[)" + node("") + "]") + "]")},
        {"note", libraryWithRoots("[" + node(R"(,"note":"a","note":"b")") + "]")},
        {"revisit after null",
         libraryWithRoots("[" + node(R"(,"revisit":null,"revisit":true)") + "]")},
        {"escaped spelling", libraryWithRoots("[" + node(R"(,"fold\u0065d":true)") + "]")},
        {"attachment name",
         libraryWithRoots("[" + node(R"(,"attachments":[)" + attachment + "]") + "]")},
        {"record title", R"({"records":[{"id":")" + idA +
                             R"(","title":"T","title":"U","roots":[],"updated":1}],"active":")" +
                             idA + R"("})"},
        {"records", R"({"records":[],"records":[],"active":")" + idA + R"("})"},
        {"updated beyond 64 bits",
         R"({"records":[{"id":")" + idA +
             R"(","title":"T","roots":[],"updated":18446744073709551616,"updated":1}],"active":")" +
             idA + R"("})"},
        {"active", R"({"records":[],"active":")" + idA + R"(","active":")" + idA + R"("})"},
    };
    for (const auto& [name, json] : cases) {
        std::string description = failure([&] { decodeLibrary(json); });
        expectClear(description, name);
        EXPECT_NE(description.find("重复"), std::string::npos) << name << ": " << description;
    }

    // An unknown key given twice, even with values of different types, neither fails nor disturbs
    // the known fields.
    Library tolerant =
        decodeLibrary(libraryWithRoots("[" + node(R"(,"future":1,"future":[2])") + "]"));
    ASSERT_EQ(tolerant.records.size(), 1u);
    EXPECT_EQ(tolerant.records[0].roots[0].text, "t");
}

// JSON sets no limit on numbers; a reader of 64-bit integers and doubles meets larger ones.
TEST(HostileJson, NumbersBeyondSixtyFourBitsAreReadAsTheNearestDouble) {
    // Each number pairs with the double it must read as. Integers past the 64-bit ranges round to
    // the nearest double and 1e-999 underflows to zero. 18446744073709551615 as a double literal
    // rounds to 2^64, which is the same value as the first case.
    const std::vector<std::pair<std::string, double>> cases = {
        {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775809", -9223372036854775809.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"-1" + std::string(300, '0'), -1e300},
        {"1e20", 1e20},
        {"1e-999", 0.0},
        {"18446744073709551615", 18446744073709551615.0},
    };
    for (const auto& [number, value] : cases) {
        // The number alone and beside one that takes the reader's second pass.
        for (const std::string& extra : {std::string(), std::string(R"(,"future":1e999)")}) {
            SCOPED_TRACE(number + extra);
            // The number goes into both the required updated and the optional created. The
            // attachment check shows that the rest of the record still decoded.
            Library library = decodeLibrary(
                libraryWith(R"("updated":)" + number + R"(,"created":)" + number + extra));
            ASSERT_EQ(library.records.size(), 1u);
            EXPECT_EQ(library.records[0].updated.seconds, value);
            EXPECT_EQ(library.records[0].created.value().seconds, value);
            EXPECT_EQ(library.records[0].roots.at(0).attachments.value().at(0).name, "a");
            expectReadsBack(library, number);
        }
    }
    // -1e-999 underflows to negative zero. EXPECT_EQ cannot tell -0.0 from 0.0, so signbit checks
    // that the sign is kept, with an overflowing x beside it.
    Record negativeZero = decodeRecord(R"({"id":")" + idA +
                                       R"(","title":"","roots":[],"updated":-1e-999,"x":-1e999})");
    EXPECT_TRUE(std::signbit(negativeZero.updated.seconds));
}

// Five spellings overflow a double, both signs included. The last is a tiny mantissa with an
// exponent too large for 64 bits, whose value still overflows.
TEST(HostileJson, NumbersNoDoubleHoldsFailADateAndAreIgnoredElsewhere) {
    const std::string huge = "1" + std::string(400, '0');
    for (const std::string& number : {std::string("1e999"), std::string("-1E+400"), huge,
                                      "-" + huge, std::string("0.000001e99999999999999999999")}) {
        SCOPED_TRACE(number);
        for (const char* key : {"updated", "created"}) {
            // updated is required, so the created case supplies a valid updated first, and the
            // fault must be the one in created.
            std::string fields = key == std::string("updated")
                                     ? R"("updated":)" + number
                                     : R"("updated":1,"created":)" + number;
            // In a date the overflow fails with the out-of-range wording and the date's place.
            std::string description = failure([&] { decodeLibrary(libraryWith(fields)); });
            expectClear(description, key);
            EXPECT_NE(description.find("超出"), std::string::npos) << description;
            EXPECT_NE(description.find(std::string("records[0].") + key), std::string::npos)
                << description;
        }
        const std::string everywhere = "[" + number + R"(,{"a":)" + number + "}]";
        // Under unknown keys, inside arrays and objects at both record and library level and
        // beside a 2^64 integer, the same numbers are ignored and the library round trips.
        Library library = decodeLibrary(
            libraryWith(R"("updated":2,"future":)" + everywhere + R"(,"n":18446744073709551616)",
                        R"(,"version":)" + number + R"(,"list":)" + everywhere));
        ASSERT_EQ(library.records.size(), 1u);
        EXPECT_EQ(library.records[0].updated.seconds, 2);
        EXPECT_EQ(library.records[0].roots.at(0).text, "t");
        expectReadsBack(library, number);
    }

    // The stand-in for a number beyond the range is no number the document holds itself.
    const double max = std::numeric_limits<double>::max();
    // The largest finite double and its neighbour below must read exactly even with an overflowing
    // x in the same record.
    Library atTheTop = decodeLibrary(libraryWith(
        R"("updated":1.7976931348623157e308,"created":1.7976931348623155e308,"x":1e999)"));
    EXPECT_EQ(atTheTop.records[0].updated.seconds, max);
    EXPECT_EQ(atTheTop.records[0].created->seconds, std::nextafter(max, 0.0));
}

TEST(HostileJson, OnlyNumbersAreReadAgainAndBadOnesStillFail) {
    // Texts that look like numbers stay as they were, escapes and all.
    const std::string title = R"( 18446744073709551616, \" 1e999 \\)";
    // The -2^63-1 in x sends the reader over numbers again. The title, which holds number-like
    // text and escapes, must come out with only its escapes undone.
    Record r = decodeRecord(R"({"id":")" + idA + R"(","title":")" + title +
                            R"(","roots":[],"updated":1,"x":[-9223372036854775809]})");
    EXPECT_EQ(r.title, R"( 18446744073709551616, " 1e999 \)");

    // Malformed under the JSON grammar: a leading zero, a missing fraction or exponent digit, a
    // plus sign, hex, literals JSON lacks, and trailing letters. The 2^64 updated makes each one
    // reach the second pass, where it must still fail as a JSON error.
    for (const char* bad : {"01", "1.", ".5", "+1", "-", "1e", "1e+", "--1", "1.5.2", "0x10",
                            "Infinity", "-Infinity", "NaN", "1e999x", "18446744073709551616a"}) {
        std::string description = failure([&] {
            decodeLibrary(libraryWith(std::string(R"("updated":18446744073709551616,"x":)") + bad));
        });
        expectClear(description, bad);
        EXPECT_NE(description.find("JSON"), std::string::npos) << bad << ": " << description;
    }
}

// The fixtures are the fuzzers' seeds and the inputs of faults found so far. A file named
// library*, record* or thoughts* must decode as that type and read back the same after it is
// written again; a file named bad-* must fail every decoder with a clear error.
TEST(HostileJson, FixturesReadBackOrFailClearly) {
    // Every fixture is counted, so a missing or empty folder fails the final check.
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(PONDRIL_FIXTURES) / "json")) {
        std::string name = entry.path().filename().string();
        std::string bytes = readWholeFile(entry.path());
        auto startsWith = [&](const char* prefix) {
            // rfind from position 0 matches only at the start, which makes it a prefix test.
            return name.rfind(prefix, 0) == 0;
        };
        SCOPED_TRACE(name);
        ++checked;
        if (startsWith("library")) {
            Library value = decodeLibrary(bytes);
            std::string written = encodeLibrary(value);
            expectSameLibrary(decodeLibrary(written), value);
            EXPECT_EQ(encodeLibrary(decodeLibrary(written)), written);
        } else if (startsWith("record")) {
            Record value = decodeRecord(bytes);
            std::string written = encodeRecord(value);
            // Records are compared by wrapping each in a library with an empty active, so that
            // expectSameLibrary applies.
            expectSameLibrary(Library{{decodeRecord(written)}, {}}, Library{{value}, {}});
            EXPECT_EQ(encodeRecord(decodeRecord(written)), written);
        } else if (startsWith("thoughts")) {
            Forest value = decodeThoughts(bytes);
            std::string written = encodeThoughts(value);
            EXPECT_EQ(decodeThoughts(written), value);
            EXPECT_EQ(encodeThoughts(decodeThoughts(written)), written);
        } else if (startsWith("bad-")) {
            // A bad fixture must fail all three decoders, not just the one its bytes resemble.
            expectClear(failure([&] { decodeLibrary(bytes); }), name);
            expectClear(failure([&] { decodeRecord(bytes); }), name);
            expectClear(failure([&] { decodeThoughts(bytes); }), name);
        } else {
            ADD_FAILURE() << "fixture without a known prefix";
        }
    }
    EXPECT_GE(checked, 3);
}

// A bin file is found by listing a folder, so it may turn out to be anything a folder holds.
TEST(HostileJson, BinFileThatIsNoRegularFileFailsWithoutHanging) {
    // Names that look like bin files are given to a directory, a FIFO, links to both, a dangling
    // link, a two-link loop, and a link to /dev/zero. A read of /dev/zero never ends.
    test::TempDir dir;
    Record record(Uuid::random(), "已删除", test::nodeChain(3), Date{2.5}, std::nullopt);
    writeFileAtomically(dir / "real.json", encodeRecord(record));
    fs::create_directory(dir / "folder.json");
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0644), 0);
    fs::create_symlink(dir / "folder.json", dir / "to-folder.json");
    fs::create_symlink(dir / "fifo.json", dir / "to-fifo.json");
    fs::create_symlink(dir / "missing.json", dir / "dangling.json");
    fs::create_symlink(dir / "loop-b.json", dir / "loop-a.json");
    fs::create_symlink(dir / "loop-a.json", dir / "loop-b.json");
    fs::create_symlink("/dev/zero", dir / "endless.json");

    for (const char* name : {"folder.json", "fifo.json", "to-folder.json", "to-fifo.json",
                             "dangling.json", "loop-a.json", "endless.json"}) {
        // The Error, whether from reading or from decoding, must name the file. The loop must also
        // finish, even for the FIFO with no writer and for /dev/zero.
        std::string description = failure([&] { decodeRecord(readWholeFile(dir / name)); });
        expectClear(description, name);
        EXPECT_NE(description.find(name), std::string::npos) << description;
    }

    // A link to a regular file reads like the file itself.
    fs::create_symlink(dir / "real.json", dir / "link.json");
    // Only a link that ends at a regular file is followed to its content.
    Record back = decodeRecord(readWholeFile(dir / "link.json"));
    EXPECT_EQ(back.roots, record.roots);
    EXPECT_EQ(back.title, record.title);
}
