#include "editor/SelectionCanvas.hpp"

#include "editor/Appearance.hpp"
#include "editor/MapScrollView.hpp"

#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace pondril {

namespace {

// Owns removed items until it is deleted itself, later, by the event loop.
class RetiredItems : public QObject {
public:
    explicit RetiredItems(std::vector<QGraphicsItem*> items, QObject* parent)
        : QObject(parent), items_(std::move(items)) {}
    ~RetiredItems() override {
        for (QGraphicsItem* item : items_)
            delete item;
    }

private:
    std::vector<QGraphicsItem*> items_;
};

} // namespace

SelectionCanvas::SelectionCanvas(QObject* parent) : QGraphicsScene(parent) {
    // The tree index takes an item out in constant time as it is deleted. The list index, the
    // other choice, moves the rest of its list for each one, which made taking out a big branch
    // cost the branch times the map. Only the chunks go into the tree, not the items they hold.
    setItemIndexMethod(BspTreeIndex);
}

SelectionCanvas::~SelectionCanvas() {
    // Items the scene has not polished yet cost a linear search each when they leave it.
    polishPending();
}

void SelectionCanvas::polishPending() {
    // The scene polishes the items added since its last paint in a queued call of its own and,
    // until then, searches their whole list for every item that leaves. Only that call is
    // made here: sending all of the scene's queued calls would send its queued repaint too,
    // which paints the map halfway through a change.
    if (!QMetaObject::invokeMethod(this, "_q_polishItems", Qt::DirectConnection))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

MapScrollView* SelectionCanvas::scrollView() const {
    const auto all = views();
    for (QGraphicsView* view : all)
        if (auto* map = qobject_cast<MapScrollView*>(view))
            return map;
    return nullptr;
}

QPointF SelectionCanvas::windowPoint(const QGraphicsSceneMouseEvent* event) const {
    QWidget* viewport = event->widget();
    auto* view = viewport ? qobject_cast<QGraphicsView*>(viewport->parentWidget()) : nullptr;
    if (!view)
        return event->scenePos();
    QPointF local = view->viewportTransform().map(event->scenePos());
    return viewport->mapTo(viewport->window(), local);
}

void SelectionCanvas::addContent(QGraphicsItem* item) {
    content_.push_back(item);
    addItem(item);
}

void SelectionCanvas::removeContent() {
    polishPending();
    std::vector<QGraphicsItem*> busy;
    for (QGraphicsItem* item : content_)
        if (ItemHandlerScope::isBusy(item))
            busy.push_back(item);
    content_.clear();
    for (QGraphicsItem* item : busy)
        removeItem(item);
    // Clearing drops the scene's index first, which makes deleting many items quick; taking
    // them out one by one would not be.
    clear();
    if (!busy.empty())
        (new RetiredItems(std::move(busy), this))->deleteLater();
}

void SelectionCanvas::removeContent(const std::vector<QGraphicsItem*>& items) {
    // Items added lately wait in the scene's list of items to polish, and in its index's list
    // of items to take in, both searched for each item that leaves: polish them and let the
    // index take them in first, so that each leaves at once.
    if (!items.empty()) {
        polishPending();
        this->items(QRectF(0, 0, 1, 1));
    }
    std::vector<QGraphicsItem*> busy;
    for (QGraphicsItem* item : items) {
        if (!item->parentItem())
            std::erase(content_, item);
        if (ItemHandlerScope::isBusy(item->topLevelItem())) {
            removeItem(item);
            busy.push_back(item);
        } else {
            delete item;
        }
    }
    if (!busy.empty())
        (new RetiredItems(std::move(busy), this))->deleteLater();
}

namespace {
std::vector<const QGraphicsItem*>& busyItems() {
    static std::vector<const QGraphicsItem*> items;
    return items;
}
} // namespace

ItemHandlerScope::ItemHandlerScope(QGraphicsItem* item) : topLevel_(item->topLevelItem()) {
    busyItems().push_back(topLevel_);
}

ItemHandlerScope::~ItemHandlerScope() {
    auto& items = busyItems();
    items.erase(std::find(items.begin(), items.end(), topLevel_));
}

bool ItemHandlerScope::isBusy(const QGraphicsItem* topLevel) {
    const auto& items = busyItems();
    return std::find(items.begin(), items.end(), topLevel) != items.end();
}

void SelectionCanvas::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    ownsGesture_ = false;
    // The middle button always pans, over node fields and buttons too.
    if (event->button() == Qt::MiddleButton) {
        ownsGesture_ = true;
        canvasPress(event);
        event->accept();
        return;
    }
    QGraphicsScene::mousePressEvent(event);
    if (event->isAccepted() || event->button() != Qt::LeftButton)
        return;
    ownsGesture_ = true;
    canvasPress(event);
    event->accept();
}

void SelectionCanvas::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // A second press on blank canvas is just another press.
    mousePressEvent(event);
}

void SelectionCanvas::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (ownsGesture_ && !mouseGrabberItem()) {
        canvasDrag(event);
        event->accept();
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void SelectionCanvas::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (ownsGesture_ && !mouseGrabberItem()) {
        if (event->buttons() == Qt::NoButton)
            ownsGesture_ = false;
        canvasRelease(event);
        event->accept();
        return;
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

void SelectionCanvas::canvasPress(QGraphicsSceneMouseEvent* event) {
    // The canvas takes the keyboard focus, which ends any text editing.
    setFocusItem(nullptr, Qt::MouseFocusReason);
    MapScrollView* view = scrollView();
    if (view)
        view->setFocus(Qt::MouseFocusReason);
    isPanning = spaceHeld || event->button() == Qt::MiddleButton;
    if (isPanning) {
        if (onPanStart)
            onPanStart();
        panOrigin_ = windowPoint(event);
        clipOrigin_ = view ? view->visibleOrigin() : QPointF();
        if (view)
            view->viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    origin_ = event->scenePos();
    setSelectionRect(std::nullopt);
    if (onSelection)
        onSelection(QRectF());
}

void SelectionCanvas::canvasDrag(QGraphicsSceneMouseEvent* event) {
    MapScrollView* view = scrollView();
    if (isPanning) {
        if (!view)
            return;
        // The content follows the pointer: the visible origin moves the other way, scaled
        // down by the magnification.
        qreal m = view->magnification();
        QPointF moved = windowPoint(event) - panOrigin_;
        view->scrollToOrigin(clipOrigin_ - moved / m);
        return;
    }
    QPointF p = event->scenePos();
    QRectF rect(std::min(origin_.x(), p.x()), std::min(origin_.y(), p.y()),
                std::abs(p.x() - origin_.x()), std::abs(p.y() - origin_.y()));
    setSelectionRect(rect);
    if (onSelection)
        onSelection(rect);
    if (view)
        view->autoscroll(p);
}

void SelectionCanvas::canvasRelease(QGraphicsSceneMouseEvent*) {
    isPanning = false;
    if (MapScrollView* view = scrollView())
        view->viewport()->setCursor(Qt::ArrowCursor);
    setSelectionRect(std::nullopt);
}

void SelectionCanvas::setSelectionRect(std::optional<QRectF> rect) {
    auto dirty = [this](const std::optional<QRectF>& r) {
        if (r)
            update(r->adjusted(-2, -2, 2, 2));
    };
    dirty(selectionRect_);
    selectionRect_ = rect;
    dirty(selectionRect_);
}

void SelectionCanvas::drawForeground(QPainter* painter, const QRectF& rect) {
    QGraphicsScene::drawForeground(painter, rect);
    if (!selectionRect_)
        return;
    QColor fill = selectionColor();
    fill.setAlphaF(0.14f);
    QColor stroke = selectionColor();
    stroke.setAlphaF(0.8f);
    painter->save();
    painter->fillRect(*selectionRect_, fill);
    painter->setPen(QPen(stroke, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(*selectionRect_);
    painter->restore();
}

} // namespace pondril
