#include "library/Search.hpp"

#include "platform/CaselessMatcher.hpp"
#include "platform/TextFolding.hpp"

#include <algorithm>
#include <optional>

namespace pondril {

namespace {

// Why a node matches, in the order the results name it: its text, its note, its first
// matching attachment.
std::optional<std::string> matchDetail(const Thought& node, CaselessMatcher& matcher) {
    if (matcher.foundIn(node.text))
        return std::string("节点文字");
    if (node.note && matcher.foundIn(*node.note)) {
        std::string note = *node.note;
        std::replace(note.begin(), note.end(), '\n', ' ');
        return "备注：" + note;
    }
    if (node.attachments)
        for (const Attachment& attachment : *node.attachments)
            if (matcher.foundIn(attachment.name))
                return "附件：" + attachment.name;
    return std::nullopt;
}

void searchForest(const Record& record, const Forest& nodes, CaselessMatcher& matcher,
                  std::vector<SearchHit>& hits) {
    for (const Thought& node : nodes) {
        if (std::optional<std::string> detail = matchDetail(node, matcher))
            hits.push_back({record.id, node.id, record.title,
                            node.text.empty() ? std::string("未命名念头") : node.text,
                            std::move(*detail)});
        searchForest(record, node.children, matcher, hits);
    }
}

} // namespace

std::vector<SearchHit> searchLibrary(const std::vector<Record>& records, std::string_view query) {
    std::string_view trimmed = trimmedWhitespace(query);
    if (trimmed.empty())
        return {};
    CaselessMatcher matcher(trimmed);
    std::vector<SearchHit> hits;
    for (const Record& record : records)
        searchForest(record, record.roots, matcher, hits);
    return hits;
}

} // namespace pondril
