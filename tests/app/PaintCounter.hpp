/*
 * Counts the paint events a widget receives, using an event filter that the widget owns as its
 * parent.
 */
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace pondril::test {

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every paint still reach the widget.
        return false;
    }
};

} // namespace pondril::test
