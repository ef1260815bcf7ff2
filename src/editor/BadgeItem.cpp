#include "editor/BadgeItem.hpp"

#include "editor/Appearance.hpp"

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
    setPos(frame.topLeft());
    setAcceptedMouseButtons(Qt::NoButton);
    text_.setPerformanceHint(QStaticText::AggressiveCaching);
}

void BadgeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    if (option->levelOfDetailFromTransform(painter->worldTransform()) < 0.2)
        return; // unreadably small
    painter->setFont(badgeFont());
    painter->setPen(color_);
    if (!prepared_) {
        text_.prepare(QTransform(), badgeFont());
        prepared_ = true;
    }
    qreal top = (size_.height() - text_.size().height()) / 2;
    painter->drawStaticText(QPointF(2, top), text_);
}

} // namespace pondril
