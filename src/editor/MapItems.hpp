#pragma once

#include <QGraphicsItem>

namespace pondril {

// The item kinds on the map canvas, and their stacking, in one place.
namespace map_item {
enum Type {
    NodeFieldType = QGraphicsItem::UserType + 1,
    DetailButtonType,
    BadgeType,
    ConnectorType,
    ChunkType,
    ChunkContentType, // the one child of a chunk, parent of its nodes' items
    EditorClipType, // holds the field editor while a node's text is edited
};
} // namespace map_item

// Stacking: items keep the order render() adds them in, node by node: the connector to the
// parent, the field, its two buttons, the badge. None has a z value of its own, since a
// parent whose children differ in z sorts them and then removes each one with a search.

} // namespace pondril
