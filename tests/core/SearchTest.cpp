/*
 * Checks searchLibrary over records. It gives one hit per matching node, in record order and then
 * pre-order, and the detail names the first field that matched: text, then note, then attachment
 * name. Matching folds case and treats composed and decomposed accents alike. It keeps accents,
 * full width and script forms apart, and a match may not split a letter from its combining mark.
 * Hits keep copied text, and a large library gives the same order as a serial walk.
 */
#include "library/Search.hpp"

#include <gtest/gtest.h>

using namespace pondril;

namespace {

// Every attachment gets the stored file name "ABC-plan-report.pdf". Because that contains both
// "ABC" and "plan", the tests can show stored names are never searched.
Thought node(std::string text, std::optional<std::string> note = std::nullopt,
             std::vector<std::string> attachmentNames = {}) {
    Thought t(std::move(text));
    t.note = std::move(note);
    if (!attachmentNames.empty()) {
        t.attachments.emplace();
        for (auto& name : attachmentNames)
            t.attachments->push_back({Uuid::random(), name, "ABC-plan-report.pdf", false});
    }
    return t;
}

Record record(std::string title, Forest roots) {
    return Record(Uuid::random(), std::move(title), std::move(roots), Date{});
}

// The texts of the hits, each as "record / title / detail".
std::vector<std::string> describe(const SearchResults& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits)
        out.push_back(h.recordTitle + " / " + h.title + " / " + h.detail);
    return out;
}

// Puts `text` in a single-node record and reports whether any hit came back.
bool textFinds(const std::string& text, const std::string& query) {
    return !searchLibrary({record("r", {node(text)})}, query).empty();
}

} // namespace

TEST(Search, OneHitPerNodeInPreOrderWithTheFirstReasonAsDetail) {
    Thought folded = node("branch");
    folded.children = {node("deep plan"), node("")};
    folded.folded = true;
    Thought both = node("Project Plan", "the plan in detail");
    both.children = {folded};
    std::vector<Record> library = {
        record("计划 plan", {both, node("x", "first line\nsecond PLAN"),
                             node("", std::nullopt, {"notes.txt", "Plan-A.pdf", "plan-b.pdf"})}),
        record("仅标题", {node("other")}),
        record("其他", {node("the planet", "plan")}),
    };

    // Surrounding whitespace is trimmed from the query. "Project Plan" matches by text and note
    // but gives one hit labelled as node text. "deep plan" is found under a folded branch. The
    // note's newline shows as a space. The empty-text node shows as "未命名念头" and names only its
    // first matching attachment. "the planet" wins by text before its note.
    SearchResults hits = searchLibrary(library, " \tPLAN\n");
    EXPECT_EQ(describe(hits), (std::vector<std::string>{
                                  "计划 plan / Project Plan / 节点文字",
                                  "计划 plan / deep plan / 节点文字",
                                  "计划 plan / x / 备注：first line second PLAN",
                                  "计划 plan / 未命名念头 / 附件：Plan-A.pdf",
                                  "其他 / the planet / 节点文字",
                              }));
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0].recordID, library[0].id);
    EXPECT_EQ(hits[0].nodeID, both.id);
    EXPECT_EQ(hits[1].nodeID, folded.children[0].id);
    EXPECT_EQ(hits[4].recordID, library[2].id);

    // Record titles and stored file names are never searched.
    EXPECT_TRUE(searchLibrary(library, "仅标题").empty());
    EXPECT_TRUE(searchLibrary(library, "ABC").empty());
}

TEST(Search, BlankQueriesFindNothing) {
    // The nodes themselves hold spaces, U+3000 and newlines, yet blank queries still find nothing.
    std::vector<Record> library = {record("r", {node(" "), node("\u3000", "\n")})};
    for (const char* query : {"", "   ", "\u3000\u3000", "\n\r\n", "\t"})
        EXPECT_TRUE(searchLibrary(library, query).empty()) << query;
}

TEST(Search, MatchesWithoutRegardToCaseOnly) {
    struct Case {
        const char* text;
        const char* query;
        bool found;
    };
    const Case cases[] = {
        {"a long idea here", "IDEA", true},
        {"A LONG IDEA", "idea", true},
        {"Straße", "STRASSE", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {"\u212Aelvin", "kelvin", true},
        {"灵感笔记", "灵感", true},
        {"PLAN 灵感", "灵感", true}, // capitals beside a query without Latin letters
        {"PLAN 灵感", "plan 灵", true},
        {"PLAN 灵感", "N 灵", true},
        {"PLAN 灵感", "a 灵", false},
        {"PLAN 灵́感", "plan 灵", false},
        {"念头K", "头k", true},
        {"café", "CAFÉ", true},
        {"cafe\u0301", "café", true}, // a decomposed accent is the same letter
        {"cafe", "café", false},
        {"café", "cafe", false},
        {"cafe\u0301", "cafe", false},
        {"cafe\u0301s", "caf", true},
        {"q\u0307", "q", false}, // a letter with a combining accent that has no composed form
        {"q\u0307 q", "q", true},
        {"ａｂｃ", "abc", false},
        {"abc", "ＡＢＣ", false},
        {"学习", "學習", false},
        {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textFinds(c.text, c.query), c.found) << c.text << " / " << c.query;
}

// Hits hold copies of titles and details, so later edits and even clearing the library leave them
// as searched.
TEST(Search, HitsReadLaterShowTheLibraryAsItWasSearched) {
    std::vector<Record> library = {record("旧标题", {node("Plan 甲", "plan note")})};
    SearchResults hits = searchLibrary(library, "plan");
    const Uuid nodeID = library[0].roots[0].id;
    library[0].title = "新标题";
    library[0].roots[0].text = "改过";
    library[0].roots[0].note = "改过";
    library.clear();

    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].nodeID, nodeID);
    EXPECT_EQ(describe(hits), std::vector<std::string>{"旧标题 / Plan 甲 / 节点文字"});
}

// A library large enough to be searched by several threads gives the same hits, in the same
// order, as walking it record by record: records of very different sizes, empty ones among
// them, so that the threads finish out of turn.
TEST(Search, ALargeLibraryKeepsRecordAndPreOrder) {
    std::vector<Record> library;
    std::vector<std::string> expected;
    for (int r = 0; r < 97; ++r) {
        Forest roots;
        // Records whose index is a multiple of 7 are empty, and other multiples of 5 get 3000
        // nodes. The rest get r % 11 + 1 nodes; for example, r = 3 gets 4.
        const int size = r % 7 == 0 ? 0 : (r % 5 == 0 ? 3000 : r % 11 + 1);
        for (int n = 0; n < size; ++n) {
            // Each root has one child. When (n + r) % 3 == 0, the child says "Plan" and the root's
            // note is "", so the child hits. Otherwise the root's note holds "plan" and the child
            // says "idea", so the root hits.
            const bool hit = (n + r) % 3 == 0;
            Thought child = node((hit ? "Plan " : "idea ") + std::to_string(n));
            Thought root = node("root " + std::to_string(n), hit ? "" : "a plan later");
            root.children = {std::move(child)};
            const std::string title = "r" + std::to_string(r);
            if (!hit)
                expected.push_back(title + " / root " + std::to_string(n) +
                                   " / 备注：a plan later");
            if (hit)
                expected.push_back(title + " / Plan " + std::to_string(n) + " / 节点文字");
            roots.push_back(std::move(root));
        }
        library.push_back(record("r" + std::to_string(r), std::move(roots)));
    }
    const SearchResults hits = searchLibrary(library, "plan");
    EXPECT_EQ(describe(hits), expected);
    ASSERT_EQ(hits.size(), expected.size());
    // Record 96 has 96 % 11 + 1 = 9 nodes, so the last hit comes from it.
    EXPECT_EQ(hits[hits.size() - 1].recordID, library[96].id);
}
