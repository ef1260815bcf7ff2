#pragma once

#include <QImage>
#include <QScreen>
#include <QWidget>

namespace pondril::test {

// The widget as its window shows it now, from the window's own pixels: what the user sees,
// stale parts included, unlike a fresh `grab`.
inline QImage shownPixels(QWidget* widget) {
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The widget drawn afresh from its state.
inline QImage drawnPixels(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace pondril::test
