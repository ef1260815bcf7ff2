#include "editor/MapScrollView.hpp"

#include "editor/MapScrollBar.hpp"

#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QScrollBar>

#include <algorithm>

namespace pondril {

MapScrollView::MapScrollView(QWidget* parent) : QGraphicsView(parent) {
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::white);
    // The background brush paints every pixel the view exposes, so the viewport is not filled
    // first as well: that doubled the cost of repainting the whole view after an edit.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBar(new MapScrollBar(Qt::Horizontal));
    setVerticalScrollBar(new MapScrollBar(Qt::Vertical));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area lays its children out again after every change of a bar's range, to
    // show or hide the bar, and raises both bars on the way, which repaints them, the frame
    // and the whole view. Both bars always show, so an edit that changes the map's size has
    // nothing there to lay out.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
    // A document smaller than the view sits at its top-left corner.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(NoAnchor);
    setResizeAnchor(NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    setOptimizationFlag(DontSavePainterState);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->grabGesture(Qt::PinchGesture);
}

void MapScrollView::setMagnification(double value, QPointF centre) {
    magnification_ = std::clamp(value, minimumMagnification, maximumMagnification);
    setTransform(QTransform::fromScale(magnification_, magnification_));
    centerOn(centre);
}

QRectF MapScrollView::visibleRect() const {
    return viewportTransform().inverted().mapRect(QRectF(viewport()->rect()));
}

void MapScrollView::scrollToOrigin(QPointF origin) {
    QPointF shift = viewportTransform().map(origin);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(shift.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(shift.y()));
}

QPointF MapScrollView::canvasPoint(QPointF windowPoint) const {
    QPointF local = viewport()->mapFrom(window(), windowPoint);
    return viewportTransform().inverted().map(local);
}

void MapScrollView::autoscroll(QPointF canvasPoint) {
    if (autoscrolling_ || visibleRect().contains(canvasPoint))
        return;
    autoscrolling_ = true;
    ensureVisible(QRectF(canvasPoint, QSizeF(1, 1)), 0, 0);
    autoscrolling_ = false;
}

void MapScrollView::magnifyAround(double factor, QPointF viewportPoint) {
    QPointF anchor = viewportTransform().inverted().map(viewportPoint);
    magnification_ =
        std::clamp(magnification_ * factor, minimumMagnification, maximumMagnification);
    setTransform(QTransform::fromScale(magnification_, magnification_));
    QPointF drift = viewportTransform().map(anchor) - viewportPoint;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(drift.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(drift.y()));
}

bool MapScrollView::viewportEvent(QEvent* event) {
    // Pinching magnifies on its own; the zoom label is left as it was.
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnifyAround(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                magnifyAround(pinch->scaleFactor(),
                              viewport()->mapFromGlobal(pinch->centerPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    const bool handled = QGraphicsView::viewportEvent(event);
    if (event->type() == QEvent::Paint)
        emit viewportPainted();
    return handled;
}

} // namespace pondril
