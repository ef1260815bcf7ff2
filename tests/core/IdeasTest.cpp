/*
 * Tests the idea aids built on records: tokens from text, a flat list of entries, ranking of
 * related entries, and random pairs. ideaTokens gives the lower-cased words without stop words
 * that the ranking compares. ideaEntries turns records into entries that hold their own copies of
 * nodes and feed both relatedIdeas and drawIdeaPair. Ranking counts the query node in the corpus
 * statistics but never returns an entry with the query's id.
 */
#include "aids/Ideas.hpp"
#include "aids/IdeaDraw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace pondril;

namespace {

using Tokens = std::vector<std::string>;

// A note, when given, is part of the node's document for ranking, as the BM25 test below counts
// it.
Thought node(std::string text, std::optional<std::string> note = std::nullopt) {
    Thought t(std::move(text));
    t.note = std::move(note);
    return t;
}

// Each record gets a fresh random id and a default date, so records with equal titles stay
// distinct.
Record record(std::string title, Forest roots) {
    return Record(Uuid::random(), std::move(title), std::move(roots), Date{});
}

// Puts all nodes in a single record, which is enough wherever record boundaries do not matter.
std::vector<IdeaEntry> entriesOf(const Forest& nodes) {
    return ideaEntries({record("r", nodes)});
}

// Keeps only the texts in rank order, so a test can check order without comparing scores.
std::vector<std::string> textsOf(const std::vector<ScoredIdea>& ranked) {
    std::vector<std::string> out;
    for (const auto& [entry, score] : ranked)
        out.push_back(entry.node->text);
    return out;
}

} // namespace

TEST(IdeaTokens, LowerCasesSegmentsAndFilters) {
    struct Case {
        const char* text;
        Tokens tokens;
    };
    // Covers English and Chinese stop words, which leave "it" and "年" standing, and Chinese
    // segmentation. It also covers full Unicode lower-casing, where İ becomes i with a combining
    // dot above, and scalars beyond the BMP. Invalid bytes, punctuation, emoji and white space
    // only separate words.
    const std::vector<Case> cases = {
        {"Hello, World!", {"hello", "world"}},
        {"idea idea IDEA", {"idea", "idea", "idea"}},
        {"The cat and a dog is to an end of it", {"cat", "dog", "end", "it"}},
        {"我想写一个计划", {"我想", "写", "计划"}},
        {"的 了 是 我 你 他 她 它 在 和 也 就 想 有 不 都 要 一个 这个 那个 可以 一下 什么 怎么",
         {}},
        {"2024年的目标", {"2024", "年", "目标"}},
        {"ΟΔΟΣ İstanbul ÉTÉ", {"οδος", "i\u0307stanbul", "été"}},
        {"😀idea 𠮷 ok", {"idea", "𠮷", "ok"}}, // scalars beyond the BMP keep the ranges right
        {"ab\xFF\xFE"
         "cd ef",
         {"ab", "cd", "ef"}}, // bytes that are not UTF-8 break words
        {"!!! ，。… —— 😀 +", {}},
        // Numbers that are not digits are kept like any other token with a number.
        {"第①步 ½ 杯 x² Ⅻ", {"第", "①", "步", "½", "杯", "x", "²", "ⅻ"}},
        {"  \n\t\u3000", {}},
        {"", {}},
    };
    // The text is streamed on failure, so a failing case can be found by its input.
    for (const Case& c : cases)
        EXPECT_EQ(ideaTokens(c.text), c.tokens) << c.text;
}

TEST(IdeaEntries, FlattenRecordsInOrderAndNodesInPreOrder) {
    Thought a = node("a");
    Thought b = node("b");
    b.folded = true;
    // b is folded and has a blank child, and both still appear below, so flattening ignores
    // folding and blank text.
    b.children = {node("b1"), node("")};
    a.children = {b, node("c")};
    std::vector<Record> records = {record("one", {a, node("d")}), record("empty", {}),
                                   record("two", {node("e")})};

    // The expected order is each record in turn, each node before its children, then the next
    // sibling. The empty record adds nothing.
    std::vector<IdeaEntry> entries = ideaEntries(records);
    std::vector<std::string> seen;
    for (const auto& e : entries)
        seen.push_back(e.recordTitle + ":" + e.node->text);
    EXPECT_EQ(seen, (std::vector<std::string>{"one:a", "one:b", "one:b1", "one:", "one:c", "one:d",
                                              "two:e"}));
    EXPECT_EQ(entries[0].recordID, records[0].id);
    EXPECT_EQ(entries[6].recordID, records[2].id);
    EXPECT_EQ(*entries[1].node, records[0].roots[0].children[0]); // subtree included

    // Entries are a snapshot: edits of the library after flattening do not reach them.
    records[0].roots[0].text = "changed";
    // The renamed title does not reach the entries either, since each entry keeps its own title
    // string.
    records[0].title = "renamed";
    EXPECT_EQ(entries[0].node->text, "a");
    EXPECT_EQ(entries[0].recordTitle, "one");
}

// Worked numbers: there are two documents, both "river", so n=2 and df=2, and idf = ln(1 +
// 0.5/2.5) = ln 1.2. With f=1 and a length equal to the average of 1, the term factor is 2.2/(1 +
// 1.2·1) = 1. The score is ln 1.2.
TEST(RelatedIdeas, TwoNodesOfOneWordScoreLnOnePointTwo) {
    std::vector<IdeaEntry> entries = entriesOf({node("river"), node("river")});
    std::vector<ScoredIdea> ranked = relatedIdeas(*entries[0].node, entries);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(ranked[0].first.node->id, entries[1].node->id);
    EXPECT_NEAR(ranked[0].second, std::log(1.2), 1e-12);

    // The query's own entry never ranks, so a library holding only that entry yields nothing.
    EXPECT_TRUE(relatedIdeas(*entries[0].node, entriesOf({*entries[0].node})).empty());
}

TEST(RelatedIdeas, QueriesWithoutWordsFindNothing) {
    std::vector<IdeaEntry> entries =
        entriesOf({node("the 的"), node("!!!"), node(" "), node(""), node("idea")});
    // Each query is blank, punctuation or stop words only, in its text, its note or both. None
    // gives a token, so nothing ranks, although "idea" is in the library.
    for (const auto& query : {node(""), node("  \n", "\t"), node("...!", "，。"),
                              node("the a", "的 了 一个"), node("the")})
        EXPECT_TRUE(relatedIdeas(query, entries).empty()) << query.text;
}

TEST(RelatedIdeas, CapitalsInTheQueryFindSmallLetters) {
    std::vector<IdeaEntry> entries = entriesOf({node("a garden of stones"), node("river")});
    std::vector<ScoredIdea> ranked = relatedIdeas(node("GARDEN"), entries);
    EXPECT_EQ(textsOf(ranked), (Tokens{"a garden of stones"}));
}

TEST(RelatedIdeas, ScoresFollowBm25WithTheQueryNodeInTheStatistics) {
    // Documents (text, space, note) and their tokens:
    //   query "plan river":         plan river           length 2
    //   "plan plan plan":           plan ×3              length 3
    //   "plan" + note "stone":      plan stone           length 2
    //   "river stone stone stone":  river stone ×3       length 4
    //   "garden":                   garden               length 1
    Thought query = node("plan river", "plan");
    std::vector<IdeaEntry> entries =
        entriesOf({node("plan plan plan"), node("plan", "stone"), query,
                   node("river stone stone stone"), node("garden")});
    // The query's document is "plan river plan" (length 3); its terms are plan and river.
    const double n = 5, average = (3 + 2 + 3 + 4 + 1) / 5.0;
    // BM25's smoothed idf over n documents. For plan, df=3 and idf = ln(1 + 2.5/3.5) ≈ 0.539.
    auto idf = [&](double df) {
        return std::log(1 + (n - df + 0.5) / (df + 0.5));
    };
    // BM25 with k1=1.2 and b=0.75 against an average length of 2.6. term(3,3,3) ≈ 0.539·1.521 ≈
    // 0.820, term(2,1,4) ≈ 0.876·0.820 ≈ 0.718 and term(3,1,2) ≈ 0.539·1.104 ≈ 0.595, hence the
    // order below. "garden" shares no term and is left out.
    auto term = [&](double df, double f, double length) {
        return idf(df) * f * 2.2 / (f + 1.2 * (0.25 + 0.75 * length / average));
    };
    std::vector<ScoredIdea> ranked = relatedIdeas(query, entries);
    ASSERT_EQ(textsOf(ranked), (Tokens{"plan plan plan", "river stone stone stone", "plan"}));
    // Only plan counts here, once, although the query's document holds it twice.
    EXPECT_NEAR(ranked[0].second, term(3, 3, 3), 1e-12);
    EXPECT_NEAR(ranked[1].second, term(2, 1, 4), 1e-12);
    EXPECT_NEAR(ranked[2].second, term(3, 1, 2), 1e-12);
}

TEST(RelatedIdeas, EqualScoresKeepLibraryOrderAndOwnIdsNeverRank) {
    Thought query = node("idea");
    // The copy keeps the query's id, so it is excluded even though its text "idea too" matches.
    Thought copyOfQuery = query; // same id, e.g. the open map and its stored record
    copyOfQuery.text = "idea too";
    Forest first = {node("idea"), copyOfQuery};
    first[0].children = {node("idea")};
    std::vector<Record> records = {record("one", first), record("two", {node("idea")}),
                                   record("three", {query})};
    std::vector<IdeaEntry> entries = ideaEntries(records);
    // The query itself sits in record three and is excluded. The three real matches share a score.
    std::vector<ScoredIdea> ranked = relatedIdeas(query, entries);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].first.node->id, records[0].roots[0].id);
    EXPECT_EQ(ranked[1].first.node->id, records[0].roots[0].children[0].id);
    EXPECT_EQ(ranked[2].first.recordTitle, "two");
    // Ties keep library order: the root, its child in pre-order, then record two.
    EXPECT_EQ(ranked[0].second, ranked[2].second);
}

TEST(DrawIdeaPair, DrawsTwoDifferentNonBlankEntriesFromThePoolThePartNames) {
    auto marked = [](std::string text) {
        Thought t(std::move(text));
        t.revisit = true;
        return t;
    };
    Thought unmarkedFalse("flagged off");
    unmarkedFalse.revisit = false;
    // A fixed seed keeps the draws the same on every run.
    std::mt19937_64 random(7);
    // Collects every text seen over many draws. With 200 draws from a pool of at most four, a
    // member that can be drawn is all but sure to appear.
    auto drawnTexts = [&](const Forest& nodes, int draws) {
        std::set<std::string> seen;
        std::vector<IdeaEntry> entries = entriesOf(nodes);
        for (int i = 0; i < draws; ++i) {
            std::vector<IdeaEntry> pair = drawIdeaPair(entries, random);
            EXPECT_EQ(pair.size(), 2u);
            if (pair.size() == 2) {
                EXPECT_NE(pair[0].node->id, pair[1].node->id);
            }
            for (const auto& e : pair)
                seen.insert(e.node->text);
        }
        return seen;
    };

    // Blank texts never count; fewer than two non-blank entries give fewer than two.
    EXPECT_EQ(drawIdeaPair(entriesOf({node(""), node(" \n"), node("\u3000")}), random).size(), 0u);
    // One non-blank entry gives a pair of one, not a repeat of it.
    EXPECT_EQ(drawIdeaPair(entriesOf({node(""), marked("only")}), random).size(), 1u);

    // One marked entry: drawn from all non-blank entries.
    EXPECT_EQ(drawnTexts({marked("m"), node("a"), node("b"), node(" "), unmarkedFalse}, 200),
              (std::set<std::string>{"m", "a", "b", "flagged off"}));
    // Two or more marked entries: only those.
    EXPECT_EQ(drawnTexts({marked("m"), node("a"), marked("n"), marked(" "), marked("o")}, 200),
              (std::set<std::string>{"m", "n", "o"}));

    // Both orders of a pair occur.
    std::set<std::string> orders;
    // Two entries always form the whole pool, so only the order can vary between draws.
    std::vector<IdeaEntry> two = entriesOf({node("x"), node("y")});
    for (int i = 0; i < 100; ++i) {
        std::vector<IdeaEntry> pair = drawIdeaPair(two, random);
        ASSERT_EQ(pair.size(), 2u);
        orders.insert(pair[0].node->text + pair[1].node->text);
    }
    // 100 draws must produce both orders, so the first pick is not always the first entry.
    EXPECT_EQ(orders, (std::set<std::string>{"xy", "yx"}));
}
