/*
 * Turns a click on the row into a call of its callback with its hit, and paints only a rounded
 * background fill with no outline, which setBackground sets before asking for a repaint.
 */
#include "library/SearchResultButton.hpp"

#include <QPainter>

namespace pondril {

SearchResultButton::SearchResultButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, &SearchResultButton::invoke);
}

void SearchResultButton::invoke() {
    if (select && hit) {
        auto run = select; // the callback may delete this row with its popover
        // The hit is copied for the same reason, so the callback never reads a field of a deleted
        // row.
        SearchHit chosen = *hit;
        run(chosen);
    }
}

void SearchResultButton::setBackground(const QColor& colour, qreal radius) {
    background_ = colour;
    radius_ = radius;
    update();
}

void SearchResultButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

} // namespace pondril
