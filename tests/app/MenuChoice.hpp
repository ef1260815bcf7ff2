#pragma once

#include <QAction>
#include <QCoreApplication>

namespace pondril::test {

// Chooses a popped-up menu's item as a click does: the item triggers, and the event loop turns
// once so that its command, which runs only after the menu has closed, has run.
inline void chooseItem(QAction* item) {
    item->trigger();
    QCoreApplication::sendPostedEvents();
}

} // namespace pondril::test
