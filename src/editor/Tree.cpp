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

bool descend(Forest& list, const Uuid& id, std::vector<TreeStep>& path) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        path.push_back({&list, i});
        if (list[i].id == id || descend(list[i].children, id, path))
            return true;
        path.pop_back();
    }
    return false;
}

} // namespace

std::vector<TreeStep> pathTo(Forest& forest, const Uuid& id) {
    std::vector<TreeStep> path;
    descend(forest, id, path);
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
    // Only reads: the path is walked, nothing is changed through it.
    const std::vector<TreeStep> path = pathTo(const_cast<Forest&>(forest), id);
    if (path.empty())
        return std::nullopt;
    std::vector<Uuid> ids;
    ids.reserve(path.back().list->size());
    for (const Thought& node : *path.back().list)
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
