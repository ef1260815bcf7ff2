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
};
} // namespace map_item

namespace map_z {
inline constexpr qreal connector = 0; // under the boxes they join
inline constexpr qreal field = 1;
inline constexpr qreal button = 1;
inline constexpr qreal badge = 1;
} // namespace map_z

} // namespace pondril
