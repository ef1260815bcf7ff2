#pragma once

namespace pondril {

// Plane geometry of the layouts, in points with the origin at the top left.

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double right() const { return x + width; }
    bool operator==(const Rect&) const = default;
};

} // namespace pondril
