#pragma once

#include "editor/MapItems.hpp"
#include "editor/MapScrollView.hpp"

#include <QPointF>

#include <vector>

namespace pondril {

struct DrawnNode;

// A run of nodes' items under one parent whose bounds hold them all. The scene skips a whole
// chunk when it lies outside the exposed area, and only a few hundred chunks, not every item,
// sit at the top level, which keeps adding and removing a big map quick. The nodes' items are
// placed relative to the chunk, so a redraw that shifts every node of a chunk alike (as an
// insertion does to all nodes after it) moves the chunk alone.
class MapChunk final : public QGraphicsItem {
public:
    static constexpr int capacity = 64; // nodes per chunk when a drawing is made whole

    MapChunk() : content_(new Content(this)) {
        setFlag(ItemContainsChildrenInShape);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    ~MapChunk() override {
        // Last to first: the base class would take the first child each time and search the
        // rest of the list for it.
        const QList<QGraphicsItem*> children = content_->childItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            delete *it;
    }

    // The parent of the nodes' items, placed at the chunk's origin. The scene's index visits
    // every child of a chunk that moves; with the items one level further down it visits
    // this one alone, however many nodes the chunk holds.
    QGraphicsItem* content() const { return content_; }

    // Sets the bounds to those of the nodes' items.
    void fit() {
        QRectF bounds;
        const QList<QGraphicsItem*> children = content_->childItems();
        for (const QGraphicsItem* child : children) {
            const QRectF rect = itemBounds(child);
            bounds = bounds.isNull() ? rect : bounds.united(rect);
        }
        fitted_ = bounds;
        if (bounds == bounds_)
            return;
        prepareGeometryChange();
        bounds_ = bounds;
    }

    // Grows the bounds to hold a node's item that was added, moved or reshaped. Bounds that
    // hold more than the items still serve the index and the paint, and growing them spares
    // the walk over every item of the chunk that `fit` takes. Grown past twice the area of the
    // last fit, they are fitted again with the next drawing.
    void include(const QGraphicsItem* item) {
        const QRectF rect = itemBounds(item);
        if (bounds_.contains(rect))
            return;
        prepareGeometryChange();
        bounds_ = bounds_.isNull() ? rect : bounds_.united(rect);
        if (bounds_.width() * bounds_.height() > 2 * fitted_.width() * fitted_.height())
            refit = true;
    }

    int type() const override { return map_item::ChunkType; }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    int nodes = 0;
    // The nodes drawn in it, in the map's pre-order: a chunk holds a run of that order, and
    // the chunks follow each other in it.
    std::vector<DrawnNode*> members;

    bool refit = false; // children were removed since the last fit, or the bounds grew much

private:
    class Content final : public QGraphicsItem {
    public:
        explicit Content(QGraphicsItem* chunk) : QGraphicsItem(chunk) {
            setFlag(ItemHasNoContents);
            setAcceptedMouseButtons(Qt::NoButton);
        }
        int type() const override { return map_item::ChunkContentType; }
        QRectF boundingRect() const override { return {}; }
        void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
    };

    // In the chunk's coordinates. A node field's antialiased edge reaches into the pixel
    // around it; its repaint draws there only when the chunk's bounds hold that pixel too,
    // so they take a pixel more at the lowest magnification.
    static QRectF itemBounds(const QGraphicsItem* item) {
        QRectF rect = item->boundingRect().translated(item->pos());
        if (item->type() == map_item::NodeFieldType)
            rect.adjust(-fieldMargin, -fieldMargin, fieldMargin, fieldMargin);
        return rect;
    }
    static constexpr double fieldMargin = 1 / MapScrollView::minimumMagnification;

    Content* content_;
    QRectF bounds_;
    QRectF fitted_; // the bounds as the last fit left them
};

} // namespace pondril
