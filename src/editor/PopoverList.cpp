/*
 * Builds the scrolling list of a popover: `setUpPopoverScroller` sets the scroller's look and
 * scrolling, and `popoverList` makes a new scroller that way and sizes it.
 */
#include "editor/PopoverList.hpp"

#include "editor/Appearance.hpp"

#include <QScrollArea>

#include <algorithm>

namespace pondril {

void setUpPopoverScroller(QScrollArea& scroller, QWidget* list) {
    scroller.setFrameShape(QFrame::NoFrame);
    scroller.setFocusPolicy(Qt::NoFocus);
    scroller.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = scroller.palette();
    palette.setColor(QPalette::Window, popoverBackgroundColor());
    palette.setColor(QPalette::Base, popoverBackgroundColor());
    scroller.setPalette(palette);
    // The list gets the same palette, so its own background matches the scroller's.
    list->setPalette(palette);
    scroller.setWidget(list); // which fills the list with its palette's background
}

QScrollArea* popoverList(QWidget* list, int maximumHeight) {
    auto* scroller = new QScrollArea;
    setUpPopoverScroller(*scroller, list);
    // Only the height is capped. A list 300 high with `maximumHeight` 200 gives a scroller 200
    // high that scrolls vertically.
    scroller->setFixedSize(list->width(), std::min(list->height(), maximumHeight));
    return scroller;
}

} // namespace pondril
