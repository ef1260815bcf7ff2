#pragma once

#include <QGraphicsScene>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsSceneMouseEvent;

namespace pondril {

class MapScrollView;

// The map's document: the scene that holds the node fields, buttons, badges and connectors.
// A press and drag on its blank area draws a rubber band and reports it; with Space held, or
// with the middle button, the same gesture pans the map instead.
class SelectionCanvas : public QGraphicsScene {
    Q_OBJECT
public:
    explicit SelectionCanvas(QObject* parent = nullptr);
    ~SelectionCanvas() override;

    // The rubber band in canvas coordinates; the zero rectangle when a press clears it.
    std::function<void(const QRectF&)> onSelection;
    std::function<void()> onPanStart;
    bool spaceHeld = false; // written by the key monitors
    bool isPanning = false; // the current press pans the map

    // The canvas's own press, drag and release handling. Node fields hand it a press made with
    // Space held, and every drag and release while the canvas pans.
    void canvasPress(QGraphicsSceneMouseEvent* event);
    void canvasDrag(QGraphicsSceneMouseEvent* event);
    void canvasRelease(QGraphicsSceneMouseEvent* event);

    std::optional<QRectF> rubberBand() const { return selectionRect_; }
    // The view this canvas is the document of, if any.
    MapScrollView* scrollView() const;
    // Where an event's pointer is, in the coordinates of the window that shows the canvas.
    QPointF windowPoint(const QGraphicsSceneMouseEvent* event) const;

    // The items of one drawing of the map. `addContent` puts a top-level item into the scene;
    // `removeContent` empties the whole scene at once. A top-level item with an event handler
    // running (see ItemHandlerScope) is only taken out of the scene, and deleted once control
    // is back in the event loop, so a handler may safely redraw the map.
    void addContent(QGraphicsItem* item);
    void removeContent();
    // Takes some items of the drawing out, top-level ones or their children, with the same
    // care for running handlers.
    void removeContent(const std::vector<QGraphicsItem*>& items);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void polishPending();
    void setSelectionRect(std::optional<QRectF> rect);

    QPointF panOrigin_;  // window point where the pan began
    QPointF clipOrigin_; // the visible area's top-left when the pan began
    QPointF origin_;     // the rubber band's anchor
    std::optional<QRectF> selectionRect_;
    bool ownsGesture_ = false; // the press went to the canvas itself, not to an item
    std::vector<QGraphicsItem*> content_;
};

// Marks an item whose event handler is calling out: the top-level item it belongs to outlives
// a redraw of the map until the scope ends.
class ItemHandlerScope {
public:
    explicit ItemHandlerScope(QGraphicsItem* item);
    ~ItemHandlerScope();
    ItemHandlerScope(const ItemHandlerScope&) = delete;
    ItemHandlerScope& operator=(const ItemHandlerScope&) = delete;

    static bool isBusy(const QGraphicsItem* topLevel);

private:
    QGraphicsItem* topLevel_;
};

} // namespace pondril
