#pragma once

#include "model/Geometry.hpp"
#include "model/Thought.hpp"

#include <functional>
#include <string>
#include <vector>

// The print layout of an exported picture: one rounded card of fixed width per node, columns
// by depth, curved links from parents to children. All values are in points, origin top left.
namespace pondril {

struct ExportSize {
    double width = 0;
    double height = 0;
    bool operator==(const ExportSize&) const = default;
};

struct ExportCard {
    Rect rect;
    std::string text; // the node's text, or "未命名念头" for an empty one
    bool root = false;
};

struct ExportLink {
    Point start; // middle of the parent card's right edge
    Point end;   // middle of the child card's left edge
};

// The height of `text` laid out with word wrapping in a box exportTextWidth wide, in the
// measuring font. The window side supplies it; the arithmetic here needs nothing else.
using ExportTextMeasure = std::function<double(const std::string& text)>;

namespace exportMetrics {
inline constexpr double margin = 32;
inline constexpr double cardWidth = 240;
inline constexpr double columnPitch = 286;
inline constexpr double siblingGap = 22;
inline constexpr double treeGap = 30;
inline constexpr double minCardHeight = 48;
inline constexpr double textInsetX = 14;
inline constexpr double textInsetY = 12;
inline constexpr double textExtra = 28;
inline constexpr double textWidth = cardWidth - 2 * textInsetX; // 212
inline constexpr double minWidth = 304;
inline constexpr double minHeight = 112;
inline constexpr double maxPixelSide = 24000;
inline constexpr double maxPixels = 60'000'000;
} // namespace exportMetrics

struct ExportPixelSize {
    int width = 0;
    int height = 0;
};

// The bitmap size for a canvas drawn at twice its size. Throws code 1 when a side is empty or
// over 24000 pixels, or the whole over 60,000,000 pixels; nothing needs allocating to know.
ExportPixelSize exportPixelSize(ExportSize size);

struct ExportLayout {
    std::vector<ExportCard> cards; // pre-order, each parent before its children
    std::vector<ExportLink> links; // one per placed child, in placing order
    ExportSize size;

    ExportLayout() = default;
    // Lays out `roots`; folded nodes are single cards and their children are never measured.
    ExportLayout(const Forest& roots, const ExportTextMeasure& measure);

    ExportPixelSize pixelSize() const { return exportPixelSize(size); }
};

} // namespace pondril
