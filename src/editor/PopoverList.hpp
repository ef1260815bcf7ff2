#pragma once

class QScrollArea;
class QWidget;

namespace pondril {

// The scrolling list of a popover: `list` (its rows placed by frames) in a vertical scroller
// as wide as the list and at most `maximumHeight` high, both in the popover's own background
// so that rows in the control background stand out. It never takes the keyboard.
QScrollArea* popoverList(QWidget* list, int maximumHeight);

// Makes `scroller` such a scroller of `list`, leaving its size to the caller.
void setUpPopoverScroller(QScrollArea& scroller, QWidget* list);

} // namespace pondril
