#pragma once

#include "editor/MapItems.hpp"

#include <QColor>
#include <QFont>
#include <QStaticText>

namespace pondril {

// The fold badge beside a folded node ("+3"): a plain label that takes no clicks, so a press
// on it reaches the canvas.
class BadgeItem final : public QGraphicsItem {
public:
    BadgeItem(const QRectF& frame, const QString& text, const QColor& color,
              QGraphicsItem* parent = nullptr);

    QString text() const { return text_.text(); }
    QColor textColor() const { return color_; }
    // In scene coordinates.
    QRectF frame() const { return QRectF(scenePos(), size_); }

    int type() const override { return map_item::BadgeType; }
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;

private:
    QSizeF size_;
    QStaticText text_;
    QColor color_;
    bool prepared_ = false;
};

} // namespace pondril
