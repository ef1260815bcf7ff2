#pragma once

#include "editor/MapItems.hpp"

#include <QColor>
#include <QPainterPath>

namespace pondril {

// The curve that joins a parent's box to a child's: one cubic Bézier, stroked 1.5 wide.
class ConnectorItem final : public QGraphicsItem {
public:
    ConnectorItem(QPointF start, QPointF control1, QPointF control2, QPointF end,
                  QGraphicsItem* parent = nullptr);

    static QColor strokeColor() { return QColor::fromRgbF(0.72f, 0.82f, 0.76f, 1.0f); }
    static constexpr qreal lineWidth = 1.5;

    // In the item's coordinates: those of its chunk.
    QPainterPath path() const;
    const QPointF* points() const { return points_; }
    void setPoints(QPointF start, QPointF control1, QPointF control2, QPointF end);

    int type() const override { return map_item::ConnectorType; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QPointF points_[4];
};

} // namespace pondril
