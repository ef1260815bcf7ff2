#include "editor/ConnectorItem.hpp"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace pondril {

namespace {

QRectF hull(const QPointF (&p)[4]) {
    qreal left = p[0].x(), right = left, top = p[0].y(), bottom = top;
    for (const QPointF& each : p) {
        left = std::min(left, each.x());
        right = std::max(right, each.x());
        top = std::min(top, each.y());
        bottom = std::max(bottom, each.y());
    }
    return QRectF(left, top, right - left, bottom - top);
}

// Adds to `path` the pieces of the curve that may cross `area`, each at most `longest` wide and
// high: halving a piece gives two pieces of the very same curve, and a piece whose hull misses
// the area draws nothing there. Which pieces a point of the curve falls in depends on the curve
// and `longest` alone, not on the area.
void addPiecesIn(QPainterPath& path, const QPointF (&p)[4], const QRectF& area, qreal longest,
                 int depth) {
    const QRectF box = hull(p);
    if (!box.intersects(area))
        return;
    if (depth == 0 || std::max(box.width(), box.height()) <= longest) {
        if (path.isEmpty() || path.currentPosition() != p[0])
            path.moveTo(p[0]);
        path.cubicTo(p[1], p[2], p[3]);
        return;
    }
    const QPointF a = (p[0] + p[1]) / 2, b = (p[1] + p[2]) / 2, c = (p[2] + p[3]) / 2;
    const QPointF d = (a + b) / 2, e = (b + c) / 2, mid = (d + e) / 2;
    const QPointF first[4] = {p[0], a, d, mid};
    const QPointF second[4] = {mid, e, c, p[3]};
    addPiecesIn(path, first, area, longest, depth - 1);
    addPiecesIn(path, second, area, longest, depth - 1);
}

// In device pixels. A curve up to `wholeCurve` long is stroked in one piece; a longer one as
// pieces of at most `curvePiece`. The rasterizer fills a stroke band of rows by band and walks
// the whole outline again for each band, so that one long piece costs several times what the
// same length in short pieces does.
constexpr qreal wholeCurve = 256;
constexpr qreal curvePiece = 64;

} // namespace

ConnectorItem::ConnectorItem(QPointF start, QPointF control1, QPointF control2, QPointF end,
                             QGraphicsItem* parent)
    : QGraphicsItem(parent), points_{start, control1, control2, end} {
    setAcceptedMouseButtons(Qt::NoButton);
    // The exposed area, so that a curve far longer than the view strokes only what shows.
    setFlag(ItemUsesExtendedStyleOption);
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
    return hull(points_).adjusted(-1, -1, 1, 1);
}

void ConnectorItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(strokeColor(), lineWidth));
    painter->setBrush(Qt::NoBrush);
    // Only the pieces that may show are stroked: the curve from a big map's root to a child
    // may be many thousand times as long as the view is high. The pieces depend on the zoom
    // alone, so that a repaint of part of the view gives the very pixels of a whole one.
    const qreal scale = option->levelOfDetailFromTransform(painter->worldTransform());
    const QRectF bounds = boundingRect();
    if (std::max(bounds.width(), bounds.height()) * scale <= wholeCurve) {
        painter->drawPath(path());
        return;
    }
    const QRectF area = option->exposedRect.adjusted(-lineWidth, -lineWidth, lineWidth, lineWidth);
    QPainterPath visible;
    addPiecesIn(visible, points_, area, curvePiece / scale, 32);
    painter->drawPath(visible);
}

} // namespace pondril
