// Dragging a node field over the map: the drop zone under the pointer, its hint and target
// border, and the move on release.
#include "editor/App.hpp"

#include "editor/DrawnMap.hpp"

#include "editor/MapItems.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"

#include <QGraphicsScene>

namespace pondril {

namespace {

const QColor systemBlue = QColor::fromRgbF(0.0f, 0.48f, 1.0f, 1.0f);

} // namespace

void App::dragNode(const Uuid& id, const QPointF& windowPoint, bool finished) {
    if (deletedPath)
        return;
    const QPointF point = scroll->canvasPoint(windowPoint);
    auto own = fields.find(id);
    if (finished && own != fields.end() && own->second->frame().contains(point)) {
        // Let go where it started: nothing moves.
        highlight();
        return;
    }
    NodeField* targetField = nullptr;
    std::optional<Uuid> target;
    // The canvas finds the items near the point by its index, which a big map needs: asking
    // every field would cost each move of the pointer as much as the map has nodes.
    for (QGraphicsItem* item : canvas->items(QRectF(point - QPointF(1, 1), QSizeF(2, 2)),
                                             Qt::IntersectsItemBoundingRect)) {
        if (item->type() != map_item::NodeFieldType)
            continue;
        auto* field = static_cast<NodeField*>(item);
        auto found = fields.find(field->nodeID);
        if (found != fields.end() && found->second == field && found->first != id &&
            field->frame().contains(point)) {
            targetField = field;
            target = found->first;
            break; // fields never overlap
        }
    }
    highlight(); // clears the previous target's border
    DropPosition position = DropPosition::root;
    if (targetField) {
        const QRectF frame = targetField->frame();
        position = dropPosition(frame.top(), frame.height(), point.y());
        targetField->setBorderWidth(3);
        targetField->setBorderColor(systemBlue);
        drawing->markPainted(*target);
    }
    showDropHint(position);
    if (finished) {
        dropNode(id, target, position);
        return;
    }
    // Past the edge of the visible area the map scrolls along with the pointer.
    scroll->autoscroll(point);
}

} // namespace pondril
