#include "library/Search.hpp"

#include "platform/CaselessMatcher.hpp"
#include "platform/TextFolding.hpp"

#include <algorithm>
#include <utility>

namespace pondril {

// Notes which of the node's texts matched first, in the order the results name them: its text,
// its note, its first matching attachment. Nothing is copied: the hit is made when it is read.
class SearchWalk {
public:
    using Match = SearchResults::Match;
    using Reason = SearchResults::Reason;

    SearchWalk(CaselessMatcher& matcher, std::vector<Match>& matches)
        : matcher_(matcher), matches_(matches) {}

    void forest(const Forest& nodes, std::uint32_t record) {
        for (const Thought& node : nodes) {
            this->node(node, record);
            forest(node.children, record);
        }
    }

private:
    void node(const Thought& node, std::uint32_t record) {
        if (matcher_.foundIn(node.text)) {
            matches_.push_back({&node, record, 0, Reason::text});
        } else if (node.note && matcher_.foundIn(*node.note)) {
            matches_.push_back({&node, record, 0, Reason::note});
        } else if (node.attachments) {
            const std::vector<Attachment>& list = *node.attachments;
            for (std::size_t i = 0; i < list.size(); ++i)
                if (matcher_.foundIn(list[i].name)) {
                    matches_.push_back(
                        {&node, record, static_cast<std::uint32_t>(i), Reason::attachment});
                    break;
                }
        }
    }

    CaselessMatcher& matcher_;
    std::vector<Match>& matches_;
};

SearchHit SearchResults::operator[](std::size_t index) const {
    const Match& match = matches_[index];
    const Record& record = records_[match.record];
    const Thought& node = *match.node;
    std::string detail;
    switch (match.reason) {
    case Reason::text:
        detail = "节点文字";
        break;
    case Reason::note:
        detail = "备注：" + *node.note;
        std::replace(detail.begin(), detail.end(), '\n', ' ');
        break;
    case Reason::attachment:
        detail = "附件：" + (*node.attachments)[match.attachment].name;
        break;
    }
    return {record.id, node.id, record.title,
            node.text.empty() ? std::string("未命名念头") : node.text, std::move(detail)};
}

SearchResults searchLibrary(std::vector<Record> records, std::string_view query) {
    SearchResults results;
    std::string_view trimmed = trimmedWhitespace(query);
    if (trimmed.empty())
        return results;
    results.records_ = std::move(records);
    CaselessMatcher matcher(trimmed);
    SearchWalk walk(matcher, results.matches_);
    for (std::size_t i = 0; i < results.records_.size(); ++i)
        walk.forest(std::as_const(results.records_[i]).roots, static_cast<std::uint32_t>(i));
    return results;
}

} // namespace pondril
