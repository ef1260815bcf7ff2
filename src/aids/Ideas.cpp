/*
 * Turns records into a flat list of node entries, splits texts into filtered lower-case tokens,
 * and ranks entries against a query node by BM25. Flattening moves the records into one shared,
 * immutable library, and each entry holds its node through that library's ownership. The ranking
 * tokenizes the query once. It then makes a single pass over every entry's text and note, keeping
 * each document's length and its counts of query terms in one flat array. From these it computes
 * the inverse document frequencies and the scores, and sorts the results.
 */
#include "aids/Ideas.hpp"

#include "platform/TextFolding.hpp"
#include "platform/WordTokenizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace pondril {

namespace {

bool isStopWord(std::string_view token) {
    if (token.size() > 6)
        return false; // the longest stop words are two Chinese characters
    static const std::unordered_set<std::string_view> words = {
        "的",   "了",   "是",  "我", "你", "他",  "她",   "它",   "在",   "和",   "也",
        "就",   "想",   "有",  "不", "都", "要",  "一个", "这个", "那个", "可以", "一下",
        "什么", "怎么", "the", "a",  "an", "and", "to",   "of",   "is"};
    return words.count(token) != 0;
}

// Lower-cases, segments and filters texts. One instance serves many texts, so a ranking
// makes one word segmenter and keeps its buffers.
class IdeaTokenizer {
public:
    // Tokens are views into `lower_`, valid only until the next call, so callers must copy them or
    // use them at once.
    template <class Visit> void forEachToken(std::string_view text, Visit&& visit) {
        lowerCaseInto(text, lower_);
        segmenter_.words(lower_, words_);
        for (std::string_view word : words_) {
            std::string_view token = trimmedWhitespace(word);
            if (!isStopWord(token) && hasLetterMarkOrNumber(token))
                visit(token);
        }
    }

private:
    WordTokenizer segmenter_;
    std::string lower_;
    std::vector<std::string_view> words_;
};

// A node's document: its text, one space and its note.
void documentInto(const Thought& node, std::string& out) {
    out.assign(node.text);
    out.push_back(' ');
    if (node.note)
        out.append(*node.note);
}

void flatten(const Forest& nodes, const Record& record,
             const std::shared_ptr<const std::vector<Record>>& library,
             std::vector<IdeaEntry>& out) {
    for (const Thought& node : nodes) {
        // The aliasing constructor points at the node but shares ownership of the whole library,
        // which therefore lives as long as any entry.
        out.emplace_back(record.id, record.title, std::shared_ptr<const Thought>(library, &node));
        flatten(node.children, record, library, out);
    }
}

} // namespace

std::vector<IdeaEntry> ideaEntries(std::vector<Record> records) {
    auto library = std::make_shared<const std::vector<Record>>(std::move(records));
    std::vector<IdeaEntry> entries;
    for (const Record& record : *library)
        flatten(record.roots, record, library, entries);
    return entries;
}

std::vector<std::string> ideaTokens(std::string_view text) {
    // The segmenter starts afresh with every text; kept, it spares making one for each call.
    thread_local IdeaTokenizer tokenizer;
    std::vector<std::string> tokens;
    tokenizer.forEachToken(text, [&](std::string_view t) { tokens.emplace_back(t); });
    return tokens;
}

std::vector<ScoredIdea> relatedIdeas(const Thought& node, const std::vector<IdeaEntry>& entries) {
    IdeaTokenizer tokenizer;
    std::string document;

    // Distinct query terms in order of first appearance, so that scores sum in a fixed order.
    std::vector<std::string> terms;
    documentInto(node, document);
    tokenizer.forEachToken(document, [&](std::string_view t) {
        if (std::find(terms.begin(), terms.end(), t) == terms.end())
            terms.emplace_back(t);
    });
    // A query with no usable tokens returns at once, before any entry is tokenized.
    if (terms.empty())
        return {};
    // Keys are views into `terms`, which is not changed after this point, so they stay valid.
    std::unordered_map<std::string_view, std::uint32_t> termIndex;
    for (std::uint32_t i = 0; i < terms.size(); ++i)
        termIndex.emplace(terms[i], i);

    // One pass over the documents: each one's length, and its counts of the query terms it has.
    struct Occurrence {
        std::uint32_t term;
        std::uint32_t count;
    };
    struct Document {
        std::size_t length = 0;
        std::size_t firstOccurrence = 0;
        std::size_t occurrences = 0;
    };
    std::vector<Document> documents(entries.size());
    std::vector<Occurrence> occurrences;
    std::vector<std::uint32_t> counts(terms.size(), 0);
    std::vector<std::uint32_t> present;
    std::vector<std::size_t> documentFrequency(terms.size(), 0);
    std::size_t totalLength = 0;
    for (std::size_t d = 0; d < entries.size(); ++d) {
        Document& doc = documents[d];
        documentInto(*entries[d].node, document);
        tokenizer.forEachToken(document, [&](std::string_view t) {
            ++doc.length;
            auto found = termIndex.find(t);
            // The post-increment test puts each query term into `present` only at its first
            // occurrence in this document.
            if (found != termIndex.end() && counts[found->second]++ == 0)
                present.push_back(found->second);
        });
        totalLength += doc.length;
        // Sorting by term index makes each document's occurrences, and so its score sum, follow
        // one fixed order.
        std::sort(present.begin(), present.end());
        doc.firstOccurrence = occurrences.size();
        doc.occurrences = present.size();
        for (std::uint32_t term : present) {
            occurrences.push_back({term, counts[term]});
            ++documentFrequency[term];
            // Resetting each count here leaves `counts` all zero for the next document.
            counts[term] = 0;
        }
        present.clear();
    }

    const double n = static_cast<double>(entries.size());
    // Both floors of 1 keep the division defined when there are no entries or no entry has any
    // token.
    const double averageLength = std::max(1.0, static_cast<double>(totalLength) / std::max(1.0, n));
    std::vector<double> idf(terms.size());
    for (std::size_t t = 0; t < terms.size(); ++t) {
        double df = static_cast<double>(documentFrequency[t]);
        // Since df never exceeds n, the ratio is positive and so is the idf. With n 10: df 1 gives
        // log(1 + 9.5/1.5) ≈ 1.99, and df 10 gives log(1 + 0.5/10.5) ≈ 0.047.
        idf[t] = std::log(1.0 + (n - df + 0.5) / (df + 0.5));
    }

    // Scores first, entries after: sorting indices moves far less than sorting entries.
    std::vector<std::pair<double, std::size_t>> scores;
    for (std::size_t d = 0; d < entries.size(); ++d) {
        // Entries with the node's own id are skipped only here; they already count in n, df and
        // the average length.
        if (entries[d].node->id == node.id)
            continue;
        const Document& doc = documents[d];
        double length = static_cast<double>(doc.length);
        double score = 0;
        for (std::size_t o = doc.firstOccurrence; o < doc.firstOccurrence + doc.occurrences; ++o) {
            double f = occurrences[o].count;
            // 2.2 is k1 + 1 and 0.25 is 1 − b. A term found once in a document of average length
            // contributes 2.2/(1 + 1.2) = 1 times its idf.
            score += idf[occurrences[o].term] * f * 2.2 /
                     (f + 1.2 * (0.25 + 0.75 * length / averageLength));
        }
        // Because every idf is positive, a score of 0 means the document shares no query term.
        if (score > 0)
            scores.emplace_back(score, d);
    }
    // The sort is stable and descending, so equal scores keep the entries' order.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<ScoredIdea> ranked;
    ranked.reserve(scores.size());
    for (const auto& [score, d] : scores)
        ranked.emplace_back(entries[d], score);
    return ranked;
}

} // namespace pondril
