#include "editor/Tree.hpp"

#include <algorithm>

namespace pondril {

namespace {

// The searches below read the lists through const references and change only the lists on the
// way to the node they look for: the lists of a forest are shared with its undo snapshots and
// its record, and every list changed is copied first (SharedList).

const Thought* findNode(const Forest& list, const Uuid& id) {
    for (const Thought& node : list) {
        if (node.id == id)
            return &node;
        if (const Thought* found = findNode(node.children, id))
            return found;
    }
    return nullptr;
}

bool contains(const Forest& list, const Uuid& id) {
    return findNode(list, id) != nullptr;
}

// The position of the node with `id` in the list itself (not below it), if any.
std::optional<std::size_t> indexIn(const Forest& list, const Uuid& id) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return std::nullopt;
}

bool wrap(Forest& list, const Uuid& id, Thought& parent) {
    const Forest& view = list;
    if (auto i = indexIn(view, id)) {
        Thought& node = list[*i];
        parent.children.clear();
        parent.children.push_back(std::move(node));
        node = std::move(parent);
        return true;
    }
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (contains(view[i].children, id)) {
            Thought& node = list[i];
            wrap(node.children, id, parent);
            node.folded = false;
            return true;
        }
    }
    return false;
}

// Removes every node with `id`, at every depth.
void take(Forest& list, const Uuid& id) {
    erase_if(list, [&](const Thought& node) { return node.id == id; });
    const Forest& view = list;
    for (std::size_t i = 0; i < view.size(); ++i)
        if (contains(view[i].children, id))
            take(list[i].children, id);
}

bool insert(Forest& list, const Uuid& target, DropPosition position, Thought& moved) {
    const Forest& view = list;
    if (auto i = indexIn(view, target)) {
        switch (position) {
        case DropPosition::before:
            list.insert(view.begin() + *i, std::move(moved));
            break;
        case DropPosition::child:
            list[*i].folded = false;
            list[*i].children.push_back(std::move(moved));
            break;
        case DropPosition::after:
        case DropPosition::root:
            list.insert(view.begin() + *i + 1, std::move(moved));
            break;
        }
        return true;
    }
    for (std::size_t i = 0; i < view.size(); ++i)
        if (contains(view[i].children, target))
            return insert(list[i].children, target, position, moved);
    return false;
}

} // namespace

std::optional<Thought> thought(const Uuid& id, const Forest& forest) {
    if (const Thought* found = findNode(forest, id))
        return *found;
    return std::nullopt;
}

void mutate(Forest& forest, const Uuid& id, const std::function<void(Thought&)>& action) {
    const Forest& view = forest;
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (view[i].id == id) {
            action(forest[i]);
            return;
        }
        if (contains(view[i].children, id))
            mutate(forest[i].children, id, action);
    }
}

std::optional<std::vector<Uuid>> siblingIDs(const Uuid& id, const Forest& forest) {
    if (std::any_of(forest.begin(), forest.end(), [&](const Thought& n) { return n.id == id; })) {
        std::vector<Uuid> ids;
        ids.reserve(forest.size());
        for (const Thought& node : forest)
            ids.push_back(node.id);
        return ids;
    }
    for (const Thought& node : forest)
        if (auto ids = siblingIDs(id, node.children))
            return ids;
    return std::nullopt;
}

bool wrapWithParent(Forest& forest, const Uuid& selectedID, Thought parent) {
    return wrap(forest, selectedID, parent);
}

bool moveThought(Forest& forest, const Uuid& source, const std::optional<Uuid>& target,
                 DropPosition position) {
    const Thought* found = findNode(forest, source);
    if (!found)
        return false;
    if (target) {
        if (*target == source || findNode(found->children, *target) || !findNode(forest, *target))
            return false;
    }
    Thought moved = *found;
    take(forest, source);
    if (!target) {
        forest.push_back(std::move(moved));
        return true;
    }
    // The target's index is looked up only now, after the removal, so a move within one
    // sibling list needs no correction.
    return insert(forest, *target, position, moved);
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
