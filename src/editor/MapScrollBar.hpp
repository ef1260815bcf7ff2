#pragma once

#include <QRect>
#include <QScrollBar>

namespace pondril {

// A scroll bar that repaints only when what it shows changes. An edit of a big map changes
// the scrolled range by a node or two, which leaves the handle where it was to the pixel, and
// the style draws a bar at about the cost of the map's whole view.
class MapScrollBar final : public QScrollBar {
public:
    explicit MapScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr)
        : QScrollBar(orientation, parent) {}

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the bar shows of its range: the handle, and whether either end is reached (the
    // style draws the arrow at a reached end as disabled).
    struct Look {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    Look painted_;
};

} // namespace pondril
