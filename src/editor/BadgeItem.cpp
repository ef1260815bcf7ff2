/*
 * Draws a fold badge's text, prepared once on its first paint with a shared 13-pixel font; when
 * the zoom makes glyphs unreadable, a bar is drawn in the text's place instead.
 */
#include "editor/BadgeItem.hpp"

#include "editor/Appearance.hpp"
#include "editor/SmallText.hpp"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace pondril {

namespace {
const QFont& badgeFont() {
    static const QFont font = systemFont(13);
    return font;
}
} // namespace

BadgeItem::BadgeItem(const QRectF& frame, const QString& text, const QColor& color,
                     QGraphicsItem* parent)
    : QGraphicsItem(parent), size_(frame.size()), text_(text), color_(color) {
    // Placed at the frame's corner, so boundingRect starts at the origin.
    setPos(frame.topLeft());
    setAcceptedMouseButtons(Qt::NoButton);
    text_.setPerformanceHint(QStaticText::AggressiveCaching);
}

void BadgeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    if (!prepared_) {
        text_.prepare(QTransform(), badgeFont());
        prepared_ = true;
    }
    const QSizeF textSize = text_.size();
    // Two in from the left and centred vertically: a 20-high frame with 16-high text gives y 2.
    const QPointF origin(2, (size_.height() - textSize.height()) / 2);
    const qreal size = glyphSize(badgeFont());
    if (!glyphsReadable(size, option->levelOfDetailFromTransform(painter->worldTransform()))) {
        drawLineBar(*painter, QRectF(QPointF(), textSize), origin, size, color_);
        return;
    }
    painter->setFont(badgeFont());
    painter->setPen(color_);
    painter->drawStaticText(origin, text_);
}

} // namespace pondril
