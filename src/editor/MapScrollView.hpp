#pragma once

#include <QGraphicsView>

namespace pondril {

// The scroll view that shows the map canvas. Its magnification is the view's scale, kept
// between 0.1 and 3.0 whether set in code or by a pinch; the document size is the scene rect.
class MapScrollView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double minimumMagnification = 0.1;
    static constexpr double maximumMagnification = 3.0;

    explicit MapScrollView(QWidget* parent = nullptr);

    double magnification() const { return magnification_; }
    // Clamps the value and keeps the canvas point `centre` in the middle of the view.
    void setMagnification(double value, QPointF centre);

    // The visible part of the canvas, in canvas coordinates.
    QRectF visibleRect() const;
    QPointF visibleOrigin() const { return visibleRect().topLeft(); }
    // Scrolls so that the visible area's top-left is `origin` (as far as the scrollers go).
    void scrollToOrigin(QPointF origin);
    // A point of the window's coordinates in canvas coordinates.
    QPointF canvasPoint(QPointF windowPoint) const;
    // While a drag runs past the edge of the visible area: scrolls the least that shows the
    // canvas point. The view replays the pointer after it scrolls, and a drag handler that
    // lands here again from that replay must not scroll once more, or one pointer move would
    // run the map to the end of its range: a call made during another scrolls nothing.
    void autoscroll(QPointF canvasPoint);

signals:
    // After each paint of the viewport.
    void viewportPainted();

protected:
    bool viewportEvent(QEvent* event) override;

private:
    // Scales by `factor` keeping the canvas point under `viewportPoint` where it is.
    void magnifyAround(double factor, QPointF viewportPoint);

    double magnification_ = 1.0;
    bool autoscrolling_ = false;
};

} // namespace pondril
