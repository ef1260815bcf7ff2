/*
 * Builds the sidebar's captions and draws its row buttons: sidebarLabel places a shown label in
 * the secondary label colour, and RecordButton paints its own rounded background, a pressed shade
 * and a tail-elided title. A right press is swallowed, so the button never presses, and the
 * following context-menu event pops up the row's menu. The menu is held by a guarded pointer, so a
 * menu deleted elsewhere reads as none.
 */
#include "library/RecordRow.hpp"

#include "editor/Appearance.hpp"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pondril {

QLabel* sidebarLabel(QWidget* list, const QString& text, const QFont& font, const QRect& frame) {
    auto* view = new QLabel(text, list);
    view->setFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, secondaryLabelColor());
    view->setPalette(palette);
    view->setGeometry(frame);
    view->show();
    return view;
}

void RecordButton::setRowMenu(QMenu* menu) {
    // A new menu replaces the old one, which is deleted here; through the guarded pointer an
    // already deleted menu gives a null and nothing happens.
    delete menu_.data();
    menu_ = menu;
    // Reparenting with the menu's own window flags keeps it a popup window while the button owns
    // it and deletes it with itself.
    if (menu)
        menu->setParent(this, menu->windowFlags());
}

void RecordButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (background) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(shape, *background);
    }
    // The pressed shade is black at 20 of 255 alpha, laid over any background.
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 20));
    painter.setFont(font());
    painter.setPen(tint);
    // The title is inset 6 pixels on each side, and elision is measured against that narrower
    // width.
    QRect area = rect().adjusted(6, 0, -6, 0);
    // The title marks no mnemonic (its "&" are doubled): each "&&" is drawn as one "&".
    QString shown =
        fontMetrics().elidedText(text(), Qt::ElideRight, area.width(), Qt::TextShowMnemonic);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, shown);
}

void RecordButton::mousePressEvent(QMouseEvent* event) {
    // The menu opens from contextMenuEvent; the right press itself must not press the button.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void RecordButton::contextMenuEvent(QContextMenuEvent* event) {
    if (menu_)
        menu_->popup(event->globalPos());
    event->accept();
}

} // namespace pondril
