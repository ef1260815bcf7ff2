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

bool wrap(Forest& list, const Uuid& id, Thought& parent) {
    for (Thought& node : list) {
        if (node.id == id) {
            parent.children.clear();
            parent.children.push_back(std::move(node));
            node = std::move(parent);
            return true;
        }
    }
    for (Thought& node : list) {
        if (wrap(node.children, id, parent)) {
            node.folded = false;
            return true;
        }
    }
    return false;
}

// Removes every node with `id`, at every depth.
void take(Forest& list, const Uuid& id) {
    std::erase_if(list, [&](const Thought& node) { return node.id == id; });
    for (Thought& node : list)
        take(node.children, id);
}

bool insert(Forest& list, const Uuid& target, DropPosition position, Thought& moved) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != target)
            continue;
        switch (position) {
        case DropPosition::before:
            list.insert(list.begin() + i, std::move(moved));
            break;
        case DropPosition::child:
            list[i].folded = false;
            list[i].children.push_back(std::move(moved));
            break;
        case DropPosition::after:
        case DropPosition::root:
            list.insert(list.begin() + i + 1, std::move(moved));
            break;
        }
        return true;
    }
    for (Thought& node : list)
        if (insert(node.children, target, position, moved))
            return true;
    return false;
}

} // namespace

std::optional<Thought> thought(const Uuid& id, const Forest& forest) {
    if (const Thought* found = findNode(forest, id))
        return *found;
    return std::nullopt;
}

void mutate(Forest& forest, const Uuid& id, const std::function<void(Thought&)>& action) {
    for (Thought& node : forest) {
        if (node.id == id) {
            action(node);
            return;
        }
        mutate(node.children, id, action);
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
