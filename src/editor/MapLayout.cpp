/*
 * Works out where every node of the map or outline sits. layoutMap first measures each root's
 * band, meaning the vertical room its visible subtree needs, bottom-up. It then places the nodes
 * in pre-order. In map mode a box is centred in its band and joined by a curve to its parent's
 * right edge, while in outline mode each node takes the next row. canvasSize reaches the same
 * width and height from a MapExtent without placing any node. The node's buttons, badge and their
 * titles are derived from its box and data.
 */
#include "editor/MapLayout.hpp"

#include <algorithm>

namespace pondril {

namespace m = map_metrics;

// The materials button runs under the box and stops 30 short of its right edge, leaving room for
// the 24-wide microphone button. With a box width of 200 the materials button covers x to x+170
// and the microphone covers x+174 to x+198.
Rect PlacedNode::materialsButton() const {
    return {box.x, box.y + m::boxHeight, box.width - 30, 20};
}

Rect PlacedNode::microphoneButton() const {
    return {box.x + box.width - 26, box.y + m::boxHeight, 24, 20};
}

// A badge appears only on a folded node that has children, 7 to the right of the box.
std::optional<Rect> PlacedNode::badge() const {
    if (!node || !node->folded || node->children.empty())
        return std::nullopt;
    return Rect{box.x + box.width + 7, box.y + 12, 40, 20};
}

// A folded node or a leaf takes minimumBand. Any other node takes the sum of its children's bands,
// never less than minimumBand. This recurses afresh on every call, while Placer computes each band
// once.
double bandHeight(const Thought& node) {
    if (node.folded || node.children.empty())
        return m::minimumBand;
    double sum = 0;
    for (const Thought& child : node.children)
        sum += bandHeight(child);
    return std::max(m::minimumBand, sum);
}

namespace {

// Band heights are needed once per visible node while placing; measuring them bottom-up in
// one pass keeps deep maps linear. The vector holds them in pre-order, as placing visits them.
class Placer {
public:
    Placer(bool outline, MapLayout& out) : outline_(outline), out_(out) {}

    // The slot is reserved before recursing, so bands_ ends up in pre-order. A folded node's
    // children are never measured, which matches place, where a folded node returns before
    // visiting them.
    double measure(const Thought& node) {
        std::size_t slot = bands_.size();
        bands_.push_back(m::minimumBand);
        if (node.folded || node.children.empty())
            return m::minimumBand;
        double sum = 0;
        for (const Thought& child : node.children)
            sum += measure(child);
        bands_[slot] = std::max(m::minimumBand, sum);
        return bands_[slot];
    }

    void place(const Thought& node, int depth, double top, std::optional<Point> anchor) {
        // next_ walks bands_ in the same pre-order in which measure filled it.
        double band = bands_[next_++];
        PlacedNode placed = placeNode(node, depth, top, band, outlineY_, anchor, outline_);
        if (outline_)
            outlineY_ += m::outlineRow;
        out_.nodes.push_back(placed);
        // The extent keeps 100 to the right of the furthest box and 120 below the lowest box's
        // top.
        maxX_ = std::max(maxX_, placed.box.right() + 100);
        maxY_ = std::max(maxY_, placed.box.y + 120);
        if (node.folded)
            return;
        double childTop = top;
        for (const Thought& child : node.children) {
            // This must be read before place runs, because place moves next_ past the child's
            // whole subtree.
            double childBand = bands_[next_];
            place(child, depth + 1, childTop, childAnchor(placed));
            childTop += childBand;
        }
    }

    void finish() {
        out_.width = maxX_ + m::margin;
        out_.height = maxY_ + m::margin;
    }

private:
    bool outline_;
    MapLayout& out_;
    std::vector<double> bands_;
    std::size_t next_ = 0;
    double outlineY_ = m::outlineTop;
    double maxX_ = m::minimumWidth;
    double maxY_ = m::minimumHeight;
};

} // namespace

// In map mode y centres the box in its band: with bandTop 0 and band 120, the box's middle sits at
// 60. The connector is a cubic curve whose control points lie curveReach horizontally out from
// each end. It is made only in map mode and only when there is an anchor, so roots and outline
// rows get none.
PlacedNode placeNode(const Thought& node, int depth, double bandTop, double band, double rowY,
                     const std::optional<Point>& anchor, bool outline) {
    double x, y, w;
    if (outline) {
        x = m::margin + m::outlineIndent + m::outlineStep * depth;
        y = rowY;
        w = m::outlineWidth;
    } else {
        x = m::margin + m::mapIndent + m::mapStep * depth;
        y = bandTop + band / 2 - m::boxHeight / 2;
        w = m::mapWidth;
    }
    PlacedNode placed;
    placed.node = &node;
    placed.depth = depth;
    placed.box = {x, y, w, m::boxHeight};
    placed.band = band;
    if (anchor && !outline) {
        Point end{x, y + m::boxHeight / 2};
        placed.connector = MapCurve{
            *anchor, {anchor->x + m::curveReach, anchor->y}, {end.x - m::curveReach, end.y}, end};
    }
    return placed;
}

Point childAnchor(const PlacedNode& placed) {
    return {placed.box.right(), placed.box.y + m::boxHeight / 2};
}

// With no visible node this gives the minimum sizes plus the margin. In outline mode with three
// visible nodes, the last row sits at outlineTop + 2 × outlineRow, the same y that Placer's row
// counter reaches at the third node.
std::pair<double, double> canvasSize(const MapExtent& extent, bool outline) {
    double maxX = m::minimumWidth;
    double maxY = m::minimumHeight;
    if (extent.visible > 0) {
        // The deepest box reaches furthest right; the lowest box is the last row in outline
        // mode and, in map mode, the last node of the last root, whose band is the smallest.
        const Rect deepest =
            placeNode(Thought(), extent.deepest, 0, m::minimumBand, 0, std::nullopt, outline).box;
        maxX = std::max(maxX, deepest.right() + 100);
        const double lowest =
            outline ? m::outlineTop + m::outlineRow * static_cast<double>(extent.visible - 1)
                    : placeNode(Thought(), 0, extent.bandsEnd - m::minimumBand, m::minimumBand, 0,
                                std::nullopt, false)
                          .box.y;
        maxY = std::max(maxY, lowest + 120);
    }
    return {maxX + m::margin, maxY + m::margin};
}

// All roots are measured before any is placed. Because each subtree's slots are contiguous in
// pre-order, the placing pass reads them back in the same sequence. The roots' bands are separated
// by rootGap; in outline mode `top` is not used for y.
MapLayout layoutMap(const Forest& roots, bool outline) {
    MapLayout layout;
    Placer placer(outline, layout);
    std::vector<double> rootBands;
    rootBands.reserve(roots.size());
    for (const Thought& root : roots)
        rootBands.push_back(placer.measure(root));
    double top = m::bandTop;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        placer.place(roots[i], 0, top, std::nullopt);
        top += rootBands[i] + m::rootGap;
    }
    placer.finish();
    return layout;
}

std::string materialsTitle(const Thought& node) {
    bool hasNote = node.note && !node.note->empty();
    bool hasFiles = node.attachments && !node.attachments->empty();
    std::string title;
    // With neither a note nor attachments the plain title is used. Otherwise the attachment count
    // is shown, which is 0 when only a note exists.
    if (!hasNote && !hasFiles)
        title = "▸ 资料";
    else
        title = "▸ 备注 · " + std::to_string(node.attachments ? node.attachments->size() : 0) +
                " 个附件";
    // A node marked for revisiting gets a prefix in front of either title.
    if (node.revisit.value_or(false))
        title = "◌ 待延展 · " + title;
    return title;
}

std::string badgeText(const Thought& node) {
    // For example, a node with three direct children gives "+3". Deeper descendants are not
    // counted.
    return "+" + std::to_string(node.children.size());
}

} // namespace pondril
