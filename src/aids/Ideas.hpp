#pragma once

#include "model/Record.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pondril {

// One node of the library with the record that holds it, as it was when the library was
// flattened. Later edits of the library do not reach it.
struct IdeaEntry {
    Uuid recordID;
    std::string recordTitle;
    // The node with its subtree. The entries of one flattening share one immutable copy of the
    // library, so a node is not copied once for every ancestor's entry.
    std::shared_ptr<const Thought> node;

    IdeaEntry(Uuid recordID, std::string recordTitle, std::shared_ptr<const Thought> node)
        : recordID(recordID), recordTitle(std::move(recordTitle)), node(std::move(node)) {}
    IdeaEntry(Uuid recordID, std::string recordTitle, Thought node)
        : IdeaEntry(recordID, std::move(recordTitle),
                    std::make_shared<const Thought>(std::move(node))) {}
};

// An entry with its relevance to a query node, always greater than 0.
using ScoredIdea = std::pair<IdeaEntry, double>;

// Every node of every record, records in list order and each record's nodes in pre-order,
// folded branches and empty texts included.
std::vector<IdeaEntry> ideaEntries(std::vector<Record> records);

// The word tokens of a text, lower-cased, in text order with duplicates: no stop words and no
// tokens without a letter, mark or number.
std::vector<std::string> ideaTokens(std::string_view text);

// The entries that share words with `node` (text and note), ranked by Okapi BM25 (k1 1.2,
// b 0.75), best first; equal scores keep the entries' order. Entries with the node's own id
// are never part of the result, though they count in the statistics.
std::vector<ScoredIdea> relatedIdeas(const Thought& node, const std::vector<IdeaEntry>& entries);

} // namespace pondril
