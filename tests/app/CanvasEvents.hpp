#pragma once

#include "AppHarness.hpp"
#include "editor/MapScrollView.hpp"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pondril::test {

// A node with children, for small fixtures.
inline Thought node(std::string text, std::vector<Thought> children = {}) {
    Thought t(std::move(text));
    t.children = std::move(children);
    return t;
}

// Launches with `roots` as the open map, drawn and shown in an active window.
inline App& launchWith(AppHarness& h, Forest roots) {
    App& app = h.launch();
    app.roots = std::move(roots);
    app.selected = std::nullopt;
    app.render();
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.window));
    return app;
}

// Every item of one kind on the canvas, in no particular order.
template <class Item> std::vector<Item*> canvasItems(App& app) {
    std::vector<Item*> found;
    for (QGraphicsItem* item : app.canvas->items())
        if (auto* typed = dynamic_cast<Item*>(item))
            found.push_back(typed);
    return found;
}

// Pointer events on the map's viewport, at canvas points.
class Pointer {
public:
    explicit Pointer(App& app) : app_(app) {}

    // The keys held with every later event, Shift for one.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;

    QPoint at(QPointF canvasPoint) const {
        return app_.scroll->viewportTransform().map(canvasPoint).toPoint();
    }
    void press(QPointF p, Qt::MouseButton button = Qt::LeftButton) {
        buttons_ |= button;
        send(QEvent::MouseButtonPress, at(p), button);
    }
    void doubleClick(QPointF p) {
        press(p);
        release(p);
        buttons_ |= Qt::LeftButton;
        send(QEvent::MouseButtonDblClick, at(p), Qt::LeftButton);
        release(p);
    }
    void move(QPointF p) { send(QEvent::MouseMove, at(p), Qt::NoButton); }
    // A move by window points, whatever the magnification.
    void moveBy(QPoint delta) {
        last_ += delta;
        send(QEvent::MouseMove, last_, Qt::NoButton);
    }
    void release(QPointF p, Qt::MouseButton button = Qt::LeftButton) {
        buttons_ &= ~button;
        send(QEvent::MouseButtonRelease, at(p), button);
    }
    void releaseHere(Qt::MouseButton button = Qt::LeftButton) {
        buttons_ &= ~button;
        send(QEvent::MouseButtonRelease, last_, button);
    }

private:
    void send(QEvent::Type type, QPoint local, Qt::MouseButton button) {
        last_ = local;
        QWidget* viewport = app_.scroll->viewport();
        QMouseEvent event(type, QPointF(local), viewport->mapToGlobal(QPointF(local)), button,
                          buttons_, modifiers);
        QApplication::sendEvent(viewport, &event);
    }

    App& app_;
    Qt::MouseButtons buttons_;
    QPoint last_;
};

} // namespace pondril::test
