/*
 * Lays out a forest in two passes. Builder::measureTree walks each tree in pre-order and records
 * the card, children-stack and subtree heights of every node in heights_. place then walks the
 * same order, consuming those records through next_, so the two walks must visit the same nodes;
 * both skip the children of folded nodes. Roots are stacked top to bottom with treeGap, depth
 * picks the column, and the canvas size follows the rightmost card edge and the final y.
 */
#include "export/ExportLayout.hpp"

#include "model/Error.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pondril {

namespace m = exportMetrics;

namespace {

// Empty text is replaced by a static label, so no card is drawn blank and the returned reference
// stays valid.
const std::string& cardText(const Thought& node) {
    static const std::string untitled = "未命名念头";
    return node.text.empty() ? untitled : node.text;
}

// Heights of one placed node, kept in pre-order so each subtree is measured once.
struct Heights {
    double card = 0;
    double subtree = 0;
    double children = 0; // the stacked children with their gaps; 0 when none are placed
};

class Builder {
public:
    Builder(const ExportTextMeasure& measure, ExportLayout& out) : measure_(measure), out_(out) {}

    double measureTree(const Thought& node) {
        std::size_t index = heights_.size();
        // The measured height is rounded up, then textExtra is added, with minCardHeight as the
        // floor: 17.3 gives 18 + 28 = 46, which is raised to 48.
        double card =
            std::max(m::minCardHeight, std::ceil(measure_(cardText(node))) + m::textExtra);
        heights_.push_back({card, card, 0});
        if (!node.folded && !node.children.empty()) {
            double sum = 0;
            for (const Thought& child : node.children)
                sum += measureTree(child);
            // The surrounding check guarantees at least one child, so size() - 1 cannot wrap.
            // Three 48-point children give 144 + 2 × 22 = 188.
            double stacked = sum + static_cast<double>(node.children.size() - 1) * m::siblingGap;
            heights_[index].children = stacked;
            heights_[index].subtree = std::max(card, stacked);
        }
        return heights_[index].subtree;
    }

    void place(const Thought& node, int depth, double top, std::optional<Point> parent) {
        // Takes the record measureTree stored for this node; both walks follow the same pre-order.
        const Heights h = heights_[next_++];
        // The card is centred vertically in its subtree band; x steps one column per level, so
        // depth 1 starts at 32 + 286 = 318.
        Rect rect{m::margin + depth * m::columnPitch, top + (h.subtree - h.card) / 2, m::cardWidth,
                  h.card};
        out_.cards.push_back({rect, cardText(node), depth == 0});
        maxRight_ = std::max(maxRight_, rect.right());
        if (parent)
            out_.links.push_back({*parent, {rect.x, rect.y + h.card / 2}});
        if (node.folded)
            return;
        // Children are centred against a parent card taller than their stack.
        double y = top + std::max(0.0, (h.subtree - h.children) / 2);
        Point attach{rect.right(), rect.y + h.card / 2};
        for (const Thought& child : node.children) {
            // The child's subtree height is read before place advances next_ past the child and
            // all its descendants.
            double subtree = heights_[next_].subtree;
            place(child, depth + 1, y, attach);
            y += subtree + m::siblingGap;
        }
    }

    std::size_t measuredCount() const { return heights_.size(); }
    double maxRight() const { return maxRight_; }

private:
    const ExportTextMeasure& measure_;
    ExportLayout& out_;
    std::vector<Heights> heights_;
    std::size_t next_ = 0;
    double maxRight_ = 0;
};

} // namespace

ExportPixelSize exportPixelSize(ExportSize size) {
    // In floating point, so that no size can overflow before it is refused.
    double w = std::ceil(2 * size.width);
    double h = std::ceil(2 * size.height);
    // The negated form also refuses NaN. A width of 12000.2 points gives 24001 pixels, which is
    // over the side limit, so it is refused.
    if (!(w > 0 && h > 0 && w <= m::maxPixelSide && h <= m::maxPixelSide && w * h <= m::maxPixels))
        throw Error::pondril(1, "这张图太大，请选择一个分支再导出，以保证文字清晰。");
    return {static_cast<int>(w), static_cast<int>(h)};
}

ExportLayout::ExportLayout(const Forest& roots, const ExportTextMeasure& measure) {
    Builder builder(measure, *this);
    std::vector<double> subtrees;
    subtrees.reserve(roots.size());
    for (const Thought& root : roots)
        subtrees.push_back(builder.measureTree(root));
    // One card per measured node; links number one fewer per root.
    cards.reserve(builder.measuredCount());
    links.reserve(builder.measuredCount());
    double y = m::margin;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        builder.place(roots[i], 0, y, std::nullopt);
        // After the last root, y runs one treeGap past the final tree: a single 48-point root
        // leaves y = 32 + 48 + 30 = 110.
        y += subtrees[i] + m::treeGap;
    }
    // A lone root card ends at 32 + 240 = 272, giving 304, exactly minWidth; the 110 from above
    // plus 2 gives 112, exactly minHeight.
    size = {std::max(m::minWidth, builder.maxRight() + m::margin), std::max(m::minHeight, y + 2)};
}

} // namespace pondril
