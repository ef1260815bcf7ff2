/*
 * Wraps menu actions so their commands run from a queued call after the menu's own handling
 * returns. It also keeps the one popped-up menu owned by a unique_ptr until a different menu
 * replaces it.
 */
#include "platform/PopupMenu.hpp"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace pondril {

void onChosen(QAction* action, QObject* context, std::function<void()> command) {
    QObject::connect(action, &QAction::triggered, context,
                     [action = QPointer<QAction>(action), context, command = std::move(command)] {
                         // The triggered handler only posts the call; the QPointer check inside
                         // runs later, so a deleted action skips the command.
                         QMetaObject::invokeMethod(
                             context,
                             [action, command] {
                                 if (action)
                                     command();
                             },
                             Qt::QueuedConnection);
                     });
}

PopupMenuHolder::PopupMenuHolder() = default;

PopupMenuHolder::~PopupMenuHolder() = default;

void PopupMenuHolder::popUp(QMenu* menu, QPoint globalPosition) {
    // Resetting the unique_ptr to the menu it already holds would delete that menu, so popping the
    // same menu again keeps it.
    if (menu_.get() != menu) {
        if (menu_)
            menu_->hide();
        menu_.reset(menu);
    }
    menu->popup(globalPosition);
}

} // namespace pondril
