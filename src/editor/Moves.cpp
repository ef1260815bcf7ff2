// Moving one node with its subtree: the sibling moves of the adjust menu and the drop of a
// dragged node.
#include "editor/App.hpp"

#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"

#include <QLabel>

#include <algorithm>

namespace pondril {

void App::relocateSibling(int offset, bool asChild) {
    if (!singleNodeSelected())
        return;
    const Uuid node = *selected;
    auto siblings = siblingIDs(node, roots);
    if (!siblings)
        return;
    auto at = std::find(siblings->begin(), siblings->end(), node);
    if (at == siblings->end())
        return;
    const auto j = (at - siblings->begin()) + static_cast<std::ptrdiff_t>(offset);
    if (j < 0 || j >= static_cast<std::ptrdiff_t>(siblings->size()))
        return;
    const Uuid target = (*siblings)[static_cast<std::size_t>(j)];
    const DropPosition position = asChild       ? DropPosition::child
                                  : offset >= 0 ? DropPosition::after
                                                : DropPosition::before;
    Forest copy = roots;
    if (!moveThought(copy, node, target, position) || refuseTooDeep(copy))
        return;
    checkpoint();
    roots = std::move(copy);
    render();
    save();
    // The moved node's field takes the keyboard and is scrolled into view.
    if (NodeField* field = focusField(node))
        scroll->ensureVisible(field->frame(), 0, 0);
}

void App::demoteNode() {
    relocateSibling(-1, true);
}

void App::moveNodeUp() {
    relocateSibling(-1);
}

void App::moveNodeDown() {
    relocateSibling(1);
}

void App::showDropHint(DropPosition position) {
    if (deletedPath)
        return;
    switch (position) {
    case DropPosition::before:
        status->setText("松开：移到该节点之前");
        break;
    case DropPosition::after:
        status->setText("松开：移到该节点之后");
        break;
    case DropPosition::child:
        status->setText("松开：移为该节点的子分支");
        break;
    case DropPosition::root:
        status->setText("松开空白处：移为独立主分支");
        break;
    }
}

void App::dropNode(const Uuid& dragged, const std::optional<Uuid>& target, DropPosition position) {
    if (deletedPath)
        return;
    Forest copy = roots;
    if (!moveThought(copy, dragged, target, position)) {
        // Clears the target's border; in practice the target lies inside the dragged branch.
        highlight();
        status->setText("不能把节点移到自己的子分支中");
        return;
    }
    if (refuseTooDeep(copy)) {
        highlight(); // clears the target's border
        return;
    }
    checkpoint();
    roots = std::move(copy);
    selected = dragged;
    render();
    save();
}

} // namespace pondril
