#include "editor/MapScrollBar.hpp"

#include <QStyle>
#include <QStyleOptionSlider>

namespace pondril {

void MapScrollBar::sliderChange(SliderChange change) {
    // Before its first paint the bar is painted whole when it shows, whatever is skipped here.
    if (change != SliderOrientationChange && look() == painted_)
        return;
    QScrollBar::sliderChange(change);
}

void MapScrollBar::paintEvent(QPaintEvent* event) {
    painted_ = look();
    QScrollBar::paintEvent(event);
}

MapScrollBar::Look MapScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

} // namespace pondril
