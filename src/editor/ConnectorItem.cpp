#include "editor/ConnectorItem.hpp"

#include <QPainter>

#include <algorithm>

namespace pondril {

ConnectorItem::ConnectorItem(QPointF start, QPointF control1, QPointF control2, QPointF end,
                             QGraphicsItem* parent)
    : QGraphicsItem(parent), points_{start, control1, control2, end} {
    setAcceptedMouseButtons(Qt::NoButton);
}

void ConnectorItem::setPoints(QPointF start, QPointF control1, QPointF control2, QPointF end) {
    prepareGeometryChange();
    points_[0] = start;
    points_[1] = control1;
    points_[2] = control2;
    points_[3] = end;
}

QPainterPath ConnectorItem::path() const {
    QPainterPath path(points_[0]);
    path.cubicTo(points_[1], points_[2], points_[3]);
    return path;
}

QRectF ConnectorItem::boundingRect() const {
    // A cubic curve lies inside the hull of its control points.
    qreal left = points_[0].x(), right = left, top = points_[0].y(), bottom = top;
    for (const QPointF& p : points_) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(left, top, right - left, bottom - top).adjusted(-1, -1, 1, 1);
}

void ConnectorItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(strokeColor(), lineWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path());
}

} // namespace pondril
