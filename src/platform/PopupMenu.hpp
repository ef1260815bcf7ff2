#pragma once

#include <QPoint>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QObject;

namespace pondril {

// Runs `command` when `action` is chosen, queued: only after the menu has closed and the click
// or key that chose the item has been handled. A modal panel or alert that the command opens
// then runs its event loop with none of the menu's own code below it on the stack. Nothing runs
// when `context`, or the action, is gone by then.
void onChosen(QAction* action, QObject* context, std::function<void()> command);

// Keeps the one menu its owner has popped up. A closed menu stays until the next one pops up
// or the holder goes, so no menu is ever deleted under its own signal or by the event loop of
// a dialog that its command opened.
class PopupMenuHolder {
public:
    PopupMenuHolder();
    ~PopupMenuHolder();
    PopupMenuHolder(const PopupMenuHolder&) = delete;
    PopupMenuHolder& operator=(const PopupMenuHolder&) = delete;

    // Takes `menu` and pops it up at `globalPosition`; the menu shown before is closed and
    // deleted first.
    void popUp(QMenu* menu, QPoint globalPosition);
    QMenu* menu() const { return menu_.get(); }

private:
    std::unique_ptr<QMenu> menu_;
};

} // namespace pondril
