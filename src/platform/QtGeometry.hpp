#pragma once

#include "model/Geometry.hpp"

#include <QPointF>
#include <QRectF>

namespace pondril {

// The layouts' geometry as Qt draws it.
inline QPointF toQt(const Point& p) {
    return QPointF(p.x, p.y);
}
inline QRectF toQt(const Rect& r) {
    return QRectF(r.x, r.y, r.width, r.height);
}

} // namespace pondril
