#include "library/Search.hpp"

#include "platform/CaselessMatcher.hpp"
#include "platform/TextFolding.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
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

namespace {

// A large library is searched by a few threads at once, since every keystroke searches it all;
// a small one is not worth starting them for.
unsigned searchThreads(std::size_t records) {
    constexpr std::size_t recordsPerThread = 8;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({4, cores, records / recordsPerThread}));
}

} // namespace

SearchResults searchLibrary(std::vector<Record> records, std::string_view query) {
    using Match = SearchResults::Match;
    SearchResults results;
    std::string_view trimmed = trimmedWhitespace(query);
    if (trimmed.empty())
        return results;
    results.records_ = std::move(records);
    const std::vector<Record>& searched = results.records_;
    const std::size_t count = searched.size();
    const unsigned threads = searchThreads(count);
    if (threads <= 1) {
        CaselessMatcher matcher(trimmed);
        SearchWalk walk(matcher, results.matches_);
        for (std::size_t i = 0; i < count; ++i)
            walk.forest(searched[i].roots, static_cast<std::uint32_t>(i));
        return results;
    }

    // Each thread takes the next record not yet taken and notes its hits apart; the hits are
    // then joined in record order, so the results are the same as one walk's.
    std::vector<std::vector<Match>> perRecord(count);
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(threads);
    auto work = [&](unsigned self) {
        try {
            CaselessMatcher matcher(trimmed);
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
                SearchWalk walk(matcher, perRecord[i]);
                walk.forest(searched[i].roots, static_cast<std::uint32_t>(i));
            }
        } catch (...) {
            failures[self] = std::current_exception();
            next.store(count); // the others stop at their next record
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(work, t);
        work(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    std::size_t total = 0;
    for (const std::vector<Match>& hits : perRecord)
        total += hits.size();
    results.matches_.reserve(total);
    for (const std::vector<Match>& hits : perRecord)
        results.matches_.insert(results.matches_.end(), hits.begin(), hits.end());
    return results;
}

} // namespace pondril
