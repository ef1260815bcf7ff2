#include "model/NestingLimit.hpp"

#include "model/ModelJson.hpp"

#include <unordered_map>
#include <unordered_set>

namespace pondril {

namespace {

// The lists of `before` one level down, for the nodes of a changed list to be matched with.
class LevelBelow {
public:
    explicit LevelBelow(const Forest& before) : before_(before) {}

    // True when `children` is one of the lists below `before`: a list that fit at this level
    // fits again. The index is tried first, so that an unchanged node costs no lookup.
    bool holds(const Forest& children, std::size_t index) {
        if (index < before_.size() && before_[index].children.sharesWith(children))
            return true;
        index_();
        return lists_.count(children.identity()) > 0;
    }
    // The list that the node with `id` had, to compare its changed children with; an empty
    // one for a node new at this level.
    const Forest& childrenOf(const Uuid& id) {
        index_();
        auto found = byId_.find(id);
        return found != byId_.end() ? *found->second : none_;
    }

private:
    void index_() {
        if (indexed_)
            return;
        indexed_ = true;
        for (const Thought& node : before_) {
            if (!node.children.empty())
                lists_.insert(node.children.identity());
            byId_.emplace(node.id, &node.children); // the first node with an id, as everywhere
        }
    }

    const Forest& before_;
    const Forest none_;
    bool indexed_ = false;
    std::unordered_set<const void*> lists_;
    std::unordered_map<Uuid, const Forest*> byId_;
};

// `room`: how many levels the nodes of `after` and their descendants may still take.
bool deeper(const Forest& before, const Forest& after, int room) {
    if (after.empty() || after.sharesWith(before))
        return false;
    if (room == 0)
        return true;
    LevelBelow below(before);
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Thought& node = after[i];
        if (node.children.empty() || below.holds(node.children, i))
            continue;
        // Recursion as deep as the limit at most: each call takes one level of the room.
        if (deeper(below.childrenOf(node.id), node.children, room - 1))
            return true;
    }
    return false;
}

} // namespace

Error nestingError(const std::string& title) {
    return Error("JSON", 3,
                 "“" + title + "”的节点嵌套超过 " + std::to_string(maxNodeDepth) +
                     " 层，存下后将无法读回。");
}

bool changeNestsTooDeep(const Forest& before, const Forest& after) {
    return deeper(before, after, maxNodeDepth);
}

} // namespace pondril
