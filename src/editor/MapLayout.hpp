#pragma once

#include "model/Geometry.hpp"
#include "model/Thought.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pondril {

// The position arithmetic of the map canvas, apart from any drawing: where every visible node's
// box, buttons, badge and connector go, and how large the canvas becomes. A node is visible
// when no ancestor of it is folded.

// A connector from the middle of the parent box's right edge to the middle of the child box's
// left edge, as one cubic curve.
struct MapCurve {
    Point start;
    Point control1;
    Point control2;
    Point end;
    bool operator==(const MapCurve&) const = default;
};

struct PlacedNode {
    const Thought* node = nullptr;     // points into the laid-out forest
    int depth = 0;                     // roots: 0
    Rect box;                          // the node's text field
    std::optional<MapCurve> connector; // map mode, non-root nodes only
    double band = 0;                   // map mode: the height of the node's band

    Rect materialsButton() const;
    Rect microphoneButton() const;
    // Only for a folded node with children.
    std::optional<Rect> badge() const;
};

struct MapLayout {
    std::vector<PlacedNode> nodes; // depth-first pre-order
    double width = 0;              // the canvas size
    double height = 0;
};

namespace map_metrics {
inline constexpr double margin = 4000;  // blank canvas around the map on every side
inline constexpr double bandTop = 4040; // the first root's band
inline constexpr double rootGap = 30;   // between the bands of two roots
inline constexpr double minimumBand = 92;
inline constexpr double boxHeight = 44;
inline constexpr double mapIndent = 56; // map mode: x = margin + mapIndent + mapStep * depth
inline constexpr double mapStep = 290;
inline constexpr double mapWidth = 236;
inline constexpr double outlineIndent = 48; // outline mode
inline constexpr double outlineStep = 30;
inline constexpr double outlineWidth = 620;
inline constexpr double outlineTop = 4054;
inline constexpr double outlineRow = 78;
inline constexpr double curveReach = 28;     // connector control points, along x
inline constexpr double minimumWidth = 1000; // extents before margin
inline constexpr double minimumHeight = 600;
} // namespace map_metrics

// The band a node's subtree takes in map mode: 92 for a folded node or a leaf, otherwise the
// sum of its children's bands (at least 92).
double bandHeight(const Thought& node);

// The whole forest in map mode (a left-to-right tree) or outline mode (an indented list).
MapLayout layoutMap(const Forest& roots, bool outline);

// One node placed: in map mode in its band (whose top and height are given), in outline mode
// on the row at `rowY`; joined to the parent's `anchor` in map mode.
PlacedNode placeNode(const Thought& node, int depth, double bandTop, double band, double rowY,
                     const std::optional<Point>& anchor, bool outline);

// Where a node's children join it: the middle of its box's right edge.
Point childAnchor(const PlacedNode& placed);

// What the canvas extents of a drawing depend on, besides the mode.
struct MapExtent {
    std::size_t visible = 0; // visible nodes
    int deepest = 0;         // the largest depth of a visible node
    double bandsEnd = 0;     // map mode: the bottom of the last root's band
};

// The canvas size (width, height) of a map with these extents, as `layoutMap` gives it.
std::pair<double, double> canvasSize(const MapExtent& extent, bool outline);

// The title of a node's materials button: "▸ 资料" without a note or files, otherwise
// "▸ 备注 · N 个附件"; a node marked for revisiting gets the "◌ 待延展 · " prefix.
std::string materialsTitle(const Thought& node);

// The fold badge's text: "+" and the number of direct children.
std::string badgeText(const Thought& node);

} // namespace pondril
