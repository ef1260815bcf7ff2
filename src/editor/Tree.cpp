#include "editor/Tree.hpp"

#include <algorithm>

namespace pondril {

namespace {

const Thought* findNode(const Forest& list, const Uuid& id) {
    for (const Thought& node : list) {
        if (node.id == id)
            return &node;
        if (const Thought* found = findNode(node.children, id))
            return found;
    }
    return nullptr;
}

// The indices from the roots down to the first node with `id`, found reading only.
bool indicesTo(const Forest& list, const Uuid& id, std::vector<std::size_t>& indices) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        indices.push_back(i);
        if (list[i].id == id || indicesTo(list[i].children, id, indices))
            return true;
        indices.pop_back();
    }
    return false;
}

void markSeen(const Forest& list, const std::set<Uuid>& ids, std::set<Uuid>& seen) {
    for (const Thought& node : list) {
        if (ids.count(node.id))
            seen.insert(node.id);
        markSeen(node.children, ids, seen);
    }
}

// What a removal does to one list: the positions of the nodes that go, in order, and the
// changes inside the children of nodes that stay.
struct Removal {
    struct Inside;
    std::vector<std::size_t> gone;
    std::vector<Inside> inside;
    bool empty() const { return gone.empty() && inside.empty(); }
};

struct Removal::Inside {
    std::size_t at;
    Removal removal;
};

// Plans the removal reading only, in pre-order: the first node of each id goes with its
// subtree, and the ids in that subtree count as found.
Removal planRemoval(const Forest& list, const std::set<Uuid>& ids, std::set<Uuid>& seen) {
    Removal removal;
    // Once every id is found the rest of the forest stays as it is.
    for (std::size_t i = 0; i < list.size() && seen.size() < ids.size(); ++i) {
        const Thought& node = list[i];
        if (ids.count(node.id) && seen.insert(node.id).second) {
            markSeen(node.children, ids, seen);
            removal.gone.push_back(i);
        } else if (Removal inside = planRemoval(node.children, ids, seen); !inside.empty()) {
            removal.inside.push_back({i, std::move(inside)});
        }
    }
    return removal;
}

void applyRemoval(Forest& list, const Removal& removal) {
    for (const Removal::Inside& inside : removal.inside)
        applyRemoval(list[inside.at].children, inside.removal);
    if (removal.gone.empty())
        return;
    std::vector<Thought> kept;
    kept.reserve(list.size() - removal.gone.size());
    auto next = removal.gone.begin();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (next != removal.gone.end() && *next == i)
            ++next;
        else
            kept.push_back(std::move(list[i]));
    }
    list = std::move(kept);
}

// The list that holds the first node with `id` in pre-order, read only.
const Forest* holdingList(const Forest& list, const Uuid& id) {
    for (const Thought& node : list) {
        if (node.id == id)
            return &list;
        if (const Forest* found = holdingList(node.children, id))
            return found;
    }
    return nullptr;
}

} // namespace

// The lists of a forest are shared with its undo snapshots (SharedList): the way down is found
// reading, and only the lists on it are made the forest's own.
std::vector<TreeStep> pathTo(Forest& forest, const Uuid& id) {
    std::vector<std::size_t> indices;
    if (!indicesTo(forest, id, indices))
        return {};
    std::vector<TreeStep> path;
    path.reserve(indices.size());
    Forest* list = &forest;
    for (std::size_t i : indices) {
        path.push_back({list, i});
        list = &(*list)[i].children;
    }
    return path;
}

std::optional<Thought> thought(const Uuid& id, const Forest& forest) {
    if (const Thought* found = findNode(forest, id))
        return *found;
    return std::nullopt;
}

void mutate(Forest& forest, const Uuid& id, const std::function<void(Thought&)>& action) {
    const std::vector<TreeStep> path = pathTo(forest, id);
    if (!path.empty())
        action(path.back().node());
}

std::optional<std::vector<Uuid>> siblingIDs(const Uuid& id, const Forest& forest) {
    const Forest* list = holdingList(forest, id);
    if (!list)
        return std::nullopt;
    std::vector<Uuid> ids;
    ids.reserve(list->size());
    for (const Thought& node : *list)
        ids.push_back(node.id);
    return ids;
}

bool wrapWithParent(Forest& forest, const Uuid& selectedID, Thought parent) {
    const std::vector<TreeStep> path = pathTo(forest, selectedID);
    if (path.empty())
        return false;
    Thought& node = path.back().node();
    parent.children.clear();
    parent.children.push_back(std::move(node));
    node = std::move(parent);
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        path[i].node().folded = false;
    return true;
}

void removeThoughts(Forest& forest, const std::set<Uuid>& ids) {
    std::set<Uuid> seen;
    applyRemoval(forest, planRemoval(forest, ids, seen));
}

bool moveThought(Forest& forest, const Uuid& source, const std::optional<Uuid>& target,
                 DropPosition position) {
    const std::vector<TreeStep> from = pathTo(forest, source);
    if (from.empty())
        return false;
    const Thought& found = from.back().node();
    if (target) {
        if (*target == source || findNode(found.children, *target) || !findNode(forest, *target))
            return false;
    }
    // Only the node found is taken out: another node that shares its id stays where it is.
    Thought moved = std::move(from.back().node());
    from.back().list->erase(from.back().list->begin() +
                            static_cast<std::ptrdiff_t>(from.back().index));
    if (!target) {
        forest.push_back(std::move(moved));
        return true;
    }
    // The target's place is looked up only now, after the removal, so a move within one
    // sibling list needs no correction.
    const std::vector<TreeStep> to = pathTo(forest, *target);
    if (to.empty())
        return false;
    Forest& list = *to.back().list;
    const auto at = list.begin() + static_cast<std::ptrdiff_t>(to.back().index);
    switch (position) {
    case DropPosition::before:
        list.insert(at, std::move(moved));
        break;
    case DropPosition::child:
        at->folded = false;
        at->children.push_back(std::move(moved));
        break;
    case DropPosition::after:
    case DropPosition::root:
        list.insert(at + 1, std::move(moved));
        break;
    }
    return true;
}

DropPosition dropPosition(double top, double height, double y) {
    const double band = 0.27 * height;
    if (y < top + band)
        return DropPosition::before;
    if (y > top + height - band)
        return DropPosition::after;
    return DropPosition::child;
}

} // namespace pondril
