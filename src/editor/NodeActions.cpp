// Structural edits of the open map, their undo, and the two node menus of the top bar.
#include "editor/App.hpp"

#include <QAction>
#include <QCursor>
#include <QGraphicsScene>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>

#include <algorithm>

namespace pondril {

namespace {

// The undo history keeps at most 80 maps; checkpoint drops the oldest past that.
constexpr std::size_t undoLimit = 80;

// Inserts `node` right after the node `id` in the list that holds it.
void insertAfter(Forest& forest, const Uuid& id, Thought& node) {
    // The last step is the list holding the node; an unknown id gives an empty path and inserts
    // nothing.
    const std::vector<TreeStep> path = pathTo(forest, id);
    if (!path.empty())
        path.back().list->insert(path.back().list->begin() +
                                     static_cast<std::ptrdiff_t>(path.back().index + 1),
                                 std::move(node));
}

// Moves the node `id` out of its parent's children to right after that parent.
void lift(Forest& forest, const Uuid& id) {
    const std::vector<TreeStep> path = pathTo(forest, id);
    // A root's path has one step, so a root stays where it is.
    if (path.size() < 2)
        return;
    const TreeStep& own = path.back();
    const TreeStep& parent = path[path.size() - 2];
    // The node is moved out before its slot is erased. The parent's index stays valid, because the
    // erase happens in the parent's children, not in the list that holds the parent.
    Thought node = std::move(own.node());
    own.list->erase(own.list->begin() + static_cast<std::ptrdiff_t>(own.index));
    parent.list->insert(parent.list->begin() + static_cast<std::ptrdiff_t>(parent.index + 1),
                        std::move(node));
}

} // namespace

// Called before every change to roots: it stores a copy of the current map and clears redo, since
// a new edit starts a new branch.
void App::checkpoint() {
    history.push_back(roots);
    if (history.size() > undoLimit)
        history.erase(history.begin());
    future.clear();
}

// Undo and redo move the current map onto the other stack and restore the top snapshot; both
// redraw and save, and do nothing while a deleted record is previewed.
void App::undoAction() {
    if (deletedPath || history.empty())
        return;
    future.push_back(std::move(roots));
    roots = std::move(history.back());
    history.pop_back();
    render();
    save();
}

void App::redoAction() {
    if (deletedPath || future.empty())
        return;
    history.push_back(std::move(roots));
    roots = std::move(future.back());
    future.pop_back();
    render();
    save();
}

// The child is added to a copy, so a refused depth leaves both the map and the history untouched.
// The node is unfolded so that the new child shows.
void App::addChild() {
    if (deletedPath || !selected)
        return;
    Thought child("");
    const Uuid childID = child.id;
    Forest changed = roots;
    mutate(changed, *selected, [&](Thought& node) {
        node.folded = false;
        node.children.push_back(std::move(child));
    });
    if (refuseTooDeep(changed))
        return;
    checkpoint();
    roots = std::move(changed);
    selected = childID;
    render();
    focus();
    save();
}

void App::addSibling() {
    if (deletedPath || !selected)
        return;
    // The checkpoint comes before the in-place insert, so undo returns to the map without the
    // sibling.
    checkpoint();
    Thought sibling("");
    const Uuid siblingID = sibling.id;
    // When the selected node is gone (say, after an undo) nothing is inserted, yet the new
    // id becomes the selection, so nothing is highlighted.
    insertAfter(roots, *selected, sibling);
    selected = siblingID;
    render();
    focus();
    save();
}

void App::promote() {
    if (deletedPath || !selected)
        return;
    checkpoint();
    // Moves the selected node to just after its parent; the selection stays on it.
    lift(roots, *selected);
    render();
    focus();
    save();
}

// Every selected node is removed with its subtree. An emptied forest gets one empty root, so the
// map always has a node for the selection.
void App::deleteNode() {
    if (deletedPath || selectedIDs.empty())
        return;
    checkpoint();
    removeThoughts(roots, selectedIDs);
    if (roots.empty())
        roots.emplace_back("");
    selected = roots.front().id;
    render();
    // The first root's field takes the keyboard, with no text selected and no scrolling.
    focusField(roots.front().id);
    save();
}

void App::fold() {
    if (deletedPath || !selected)
        return;
    checkpoint();
    // Toggles the selected node's fold; the checkpoint makes it undoable.
    mutate(roots, *selected, [](Thought& node) { node.folded = !node.folded; });
    render();
    save();
}

void App::toggle() {
    // Only the view changes, so the read-only preview may switch it too.
    outline = !outline;
    render();
}

void App::insertParentNode(const QAction* item) {
    // The map cannot change while a deleted record is previewed, whoever calls this.
    if (deletedPath || !item)
        return;
    // The action's data holds the selected node's id as text, set by nodeMenu when the menu was
    // built; data that does not parse does nothing.
    auto id = Uuid::parse(item->data().toString().toStdString());
    if (!id)
        return;
    // End any text editing first.
    if (window && window->focusWidget())
        window->focusWidget()->clearFocus();
    canvas->setFocusItem(nullptr);

    Forest copy = roots;
    Thought parent("新父节点");
    const Uuid parentID = parent.id;
    // Either failure returns before checkpoint, so neither the history nor the map changes.
    if (!wrapWithParent(copy, *id, std::move(parent)) || refuseTooDeep(copy))
        return;
    checkpoint();
    roots = std::move(copy);
    selected = parentID;
    render();
    // Runs after render, so that the new frames are the ones fitted.
    fitMap();
    focus();
    save();
    status->setText("已在原节点上一级插入父节点 · 原节点和子分支完整保留");
}

bool App::singleNodeSelected() const {
    // True only for exactly one selected id, outside the deleted-record preview.
    return !deletedPath && selectedIDs.size() == 1 && selected.has_value();
}

// The selected id is captured once, when the menu opens, and stored on every action. Choosing an
// entry passes its action to the entry's handler.
QMenu* App::nodeMenu(const std::vector<NodeMenuEntry>& items) {
    auto* menu = new QMenu;
    const QVariant represented =
        selected ? QVariant(QString::fromStdString(selected->toString())) : QVariant();
    for (const NodeMenuEntry& entry : items) {
        QAction* action = menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        action->setData(represented);
        onChosen(action, this, [action, run = entry.action] { run(action); });
    }
    return menu;
}

QMenu* App::makeAddNodeMenu() {
    const bool single = singleNodeSelected();
    return nodeMenu({
        {"添加子节点    Tab", [this](QAction*) { addChild(); }, single},
        {"添加同级节点    Enter", [this](QAction*) { addSibling(); }, single},
        {"添加父节点", [this](QAction* item) { insertParentNode(item); }, single},
    });
}

QMenu* App::makeAdjustNodeMenu() {
    // The selected node's place among its siblings. It stays 0 when none is found, which disables
    // demoting and moving up.
    std::vector<Uuid> siblings;
    if (selected)
        siblings = siblingIDs(*selected, roots).value_or(std::vector<Uuid>{});
    std::size_t index = 0;
    if (selected) {
        auto at = std::find(siblings.begin(), siblings.end(), *selected);
        if (at != siblings.end())
            index = static_cast<std::size_t>(at - siblings.begin());
    }
    const bool isRoot = selected && std::any_of(roots.begin(), roots.end(), [&](const Thought& t) {
                            return t.id == *selected;
                        });
    const bool single = singleNodeSelected();
    // Demoting needs a previous sibling to become the parent; moving down needs a next sibling.
    return nodeMenu({
        {"升一级    Shift+Tab", [this](QAction*) { promote(); }, single && !isRoot},
        {"降一级（归入上一节点）", [this](QAction*) { demoteNode(); }, single && index > 0},
        {"同级上移", [this](QAction*) { moveNodeUp(); }, single && index > 0},
        {"同级下移", [this](QAction*) { moveNodeDown(); }, single && index + 1 < siblings.size()},
        {"删除选中节点及子分支    Delete", [this](QAction*) { deleteNode(); },
         !selectedIDs.empty()},
    });
}

// The menu opens 4 pixels below the button's bottom-left corner, or at the pointer when there is
// no button.
void App::popUnder(QMenu* menu, QWidget* button) {
    popupMenu.popUp(menu,
                    button ? button->mapToGlobal(QPoint(0, button->height() + 4)) : QCursor::pos());
}

void App::addNodeMenu(QWidget* sender) {
    popUnder(makeAddNodeMenu(), sender);
}

void App::adjustNodeMenu(QWidget* sender) {
    popUnder(makeAdjustNodeMenu(), sender);
}

} // namespace pondril
