#pragma once

#include "editor/MapItems.hpp"

namespace pondril {

// A run of consecutive nodes' items under one parent whose bounds hold them all. The scene
// skips a whole chunk when it lies outside the exposed area, and only a few hundred chunks,
// not every item, sit at the top level, which keeps adding and removing a big map quick.
class MapChunk final : public QGraphicsItem {
public:
    static constexpr int capacity = 64; // nodes per chunk

    MapChunk() {
        setFlag(ItemContainsChildrenInShape);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    ~MapChunk() override {
        // Last to first: the base class would take the first child each time and search the
        // rest of the list for it.
        const QList<QGraphicsItem*> children = childItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            delete *it;
    }

    // Grows the bounds before the chunk enters the scene.
    void include(const QRectF& rect) { bounds_ = bounds_.isNull() ? rect : bounds_.united(rect); }

    int type() const override { return map_item::ChunkType; }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    int nodes = 0;

private:
    QRectF bounds_;
};

} // namespace pondril
