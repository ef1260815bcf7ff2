#include "model/NestingLimit.hpp"

#include "model/ModelJson.hpp"

#include <unordered_map>
#include <unordered_set>

namespace pondril {

namespace {

// The lists of `before` one level down, for the children of a changed list to be matched with.
class LevelBelow {
public:
    explicit LevelBelow(const Forest& before) : before_(before) {}

    // What the children of `node`, at `index` of the changed list, are measured against: none
    // when they are a list that fit at this level before, so that they fit again; else the
    // children the same node had, or an empty list for a node new at this level. The node at
    // the same index is tried first, so that an unchanged or edited node costs no lookup.
    const Forest* compareWith(const Thought& node, std::size_t index) {
        if (index < before_.size()) {
            const Thought& was = before_[index];
            if (was.children.sharesWith(node.children))
                return nullptr;
            if (was.id == node.id)
                return &was.children;
        }
        index_();
        if (lists_.count(node.children.identity()))
            return nullptr;
        auto found = byId_.find(node.id);
        return found != byId_.end() ? found->second : &none_;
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
        if (node.children.empty())
            continue;
        // Recursion as deep as the limit at most: each call takes one level of the room.
        const Forest* was = below.compareWith(node, i);
        if (was && deeper(*was, node.children, room - 1))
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
