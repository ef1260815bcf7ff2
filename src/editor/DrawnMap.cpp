#include "editor/DrawnMap.hpp"

#include "editor/Appearance.hpp"
#include "editor/BadgeItem.hpp"
#include "editor/ConnectorItem.hpp"
#include "editor/MapChunk.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "editor/Tree.hpp"
#include "materials/NodeDetailButton.hpp"
#include "platform/QtGeometry.hpp"

#include <QGraphicsScene>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <tuple>

namespace pondril {

namespace {

// Texts and fonts every node shares, made once so each item holds a shared copy.
struct NodeLook {
    QFont rootFont = systemFont(14, QFont::Medium);
    QFont nodeFont = systemFont(14);
    QFont buttonFont = systemFont(10);
    QString placeholder = "写下一个念头…";
    QString noMaterials = "▸ 资料";
    QString voiceTip = "点击说话，再次点击停止；也可选中节点长按空格";
    QString voiceDescription = "语音输入";
    QString mic = "mic";
    QString stop = "stop.circle.fill";
};

const NodeLook& look() {
    static const NodeLook shared;
    return shared;
}

void paintSelection(NodeField* field, bool selected, const QColor& tint) {
    static const QColor selectedBackground = QColor::fromRgbF(0.8f, 0.91f, 0.85f, 1.0f);
    static const QColor plainBackground = calibratedWhite(0.96f);
    field->setBorderWidth(selected ? 2 : 0);
    field->setBorderColor(tint);
    field->setBackgroundColor(selected ? selectedBackground : plainBackground);
}

MaterialsState materialsState(const Thought& node) {
    return {node.note && !node.note->empty(), node.attachments ? node.attachments->size() : 0,
            node.revisit.value_or(false)};
}

QString materialsButtonTitle(const Thought& node) {
    std::string title = materialsTitle(node);
    return title == "▸ 资料" ? look().noMaterials : QString::fromStdString(title);
}

void showDictation(NodeDetailButton* microphone, bool here, const QColor& tint) {
    microphone->setSymbol(here ? look().stop : look().mic);
    microphone->setContentTint(here ? systemRed() : tint);
}

Rect shifted(const Rect& r, const QPointF& by) {
    return {r.x + by.x(), r.y + by.y(), r.width, r.height};
}

Point shifted(const Point& p, const QPointF& by) {
    return {p.x + by.x(), p.y + by.y()};
}

MapCurve shifted(const MapCurve& c, const QPointF& by) {
    return {shifted(c.start, by), shifted(c.control1, by), shifted(c.control2, by),
            shifted(c.end, by)};
}

std::optional<MapCurve> shifted(const std::optional<MapCurve>& curve, const QPointF& by) {
    if (!curve)
        return std::nullopt;
    return shifted(*curve, by);
}

QPointF topLeft(const Rect& r) {
    return {r.x, r.y};
}

template <typename Visit> void forEachItem(const DrawnNode& drawn, Visit visit) {
    for (QGraphicsItem* item :
         {static_cast<QGraphicsItem*>(drawn.connector), static_cast<QGraphicsItem*>(drawn.field),
          static_cast<QGraphicsItem*>(drawn.materials),
          static_cast<QGraphicsItem*>(drawn.microphone), static_cast<QGraphicsItem*>(drawn.badge)})
        if (item)
            visit(item);
}

std::vector<QGraphicsItem*> itemsOf(const DrawnNode& drawn) {
    std::vector<QGraphicsItem*> items;
    forEachItem(drawn, [&](QGraphicsItem* item) { items.push_back(item); });
    return items;
}

// Grows `chunk` to hold `item` where it is now. A chunk the scene does not show yet is
// fitted whole before it goes in.
void include(MapChunk* chunk, const QGraphicsItem* item) {
    if (chunk->scene())
        chunk->include(item);
    else
        chunk->refit = true;
}

// Grows the node's chunk to hold the node's items where they are now.
void includeItems(const DrawnNode& drawn) {
    forEachItem(drawn, [&](const QGraphicsItem* item) { include(drawn.chunk, item); });
}

// A branch drawn before whose children are still the very same list, folded alike, is drawn
// alike: only where it starts may differ.
bool sameBranch(const Thought& drawn, const Thought& node) {
    return drawn.folded == node.folded && drawn.children.sharesWith(node.children);
}

// Pairs the nodes of a sibling list with those of the list drawn before, in order. A node
// that now comes before one it used to follow has no partner and is drawn anew.
class ListMatch {
public:
    explicit ListMatch(const Forest* drawn) : drawn_(drawn) {}

    // The drawn partner of the next node of the new list, if any; the drawn nodes it passes
    // over have none.
    const Thought* next(const Uuid& id, const std::function<void(const Thought&)>& passed) {
        if (!drawn_)
            return nullptr;
        const std::vector<Thought>& items = drawn_->items();
        std::size_t at = next_;
        if (at >= items.size() || items[at].id != id) {
            if (!index_) {
                index_.emplace();
                index_->reserve(items.size());
                for (std::size_t i = 0; i < items.size(); ++i)
                    index_->try_emplace(items[i].id, i);
            }
            auto found = index_->find(id);
            if (found == index_->end() || found->second < next_)
                return nullptr;
            at = found->second;
        }
        for (std::size_t i = next_; i < at; ++i)
            if (passed)
                passed(items[i]);
        next_ = at + 1;
        return &items[at];
    }

    // The drawn nodes left without a partner at the end.
    void rest(const std::function<void(const Thought&)>& passed) {
        if (!drawn_)
            return;
        const std::vector<Thought>& items = drawn_->items();
        for (std::size_t i = next_; i < items.size(); ++i)
            passed(items[i]);
        next_ = items.size();
    }

private:
    const Forest* drawn_; // the drawn forest's list: unchanged until the drawing is done
    std::size_t next_ = 0;
    std::optional<std::unordered_map<Uuid, std::size_t>> index_;
};

// The depth of the scene's tree index for `chunks` top-level items: about one cell of the tree
// per chunk. Left to itself the index picks its depth once, at its first use, from every item
// in the scene, children included, although only the chunks go into the tree. A big map opened
// first then gets 19 levels, a chunk spans thousands of cells, and each chunk that moves or
// changes its bounds costs thousands of list searches; a small map opened first leaves 5 levels
// for every map after it.
int indexDepthFor(std::size_t chunks) {
    return std::max(5, static_cast<int>(std::bit_width(std::max<std::size_t>(chunks, 1) - 1)));
}

// Gives the scene's index the depth for `chunks`. Setting it takes in every item anew, so a
// drawing under way changes it only when it is two levels off; an emptied scene, at no cost.
void fitIndexDepth(QGraphicsScene& scene, std::size_t chunks, bool emptied) {
    if (scene.itemIndexMethod() != QGraphicsScene::BspTreeIndex)
        return;
    const int depth = indexDepthFor(chunks);
    const int now = scene.bspTreeDepth();
    if (now == 0 || (emptied ? now != depth : std::abs(now - depth) >= 2))
        scene.setBspTreeDepth(depth);
}

} // namespace

// What a drawing changes, worked out before anything changes: in the new pre-order, the
// branches that stay as drawn (each at most shifted), the nodes drawn before that change,
// and the nodes drawn anew; apart from those, the drawn branches that go.
struct DrawnMap::Plan {
    enum class Kind { Keep, Refresh, Create };
    struct Step {
        Kind kind;
        DrawnNode* drawn = nullptr; // Keep: the branch's node; Refresh: the node
        DrawnNode* last = nullptr;  // Keep: the branch's last node in pre-order
        PlacedNode placed;
        std::size_t start = 0; // Keep: where the branch begins in the drawn pre-order
        double dy = 0;         // Keep: how far it moves down
        double band = 0;
        std::size_t visible = 1;
    };
    // Built whole before `apply` changes anything, and never grown after. A step's nodes are
    // drawn nodes that stay, so `removeLeaving` never erases them; `leaving` points into
    // `shown_`, which changes only once the drawing is done.
    std::vector<Step> steps;
    std::vector<const Thought*> leaving; // branches of the drawn forest
    std::size_t leavingNodes = 0;
    double bandsEnd = 0;
    bool failed = false; // the drawing is not what the drawn forest says
};

class DrawnMap::Planner {
public:
    Planner(DrawnMap& map, bool outline, Plan& plan) : map_(map), outline_(outline), plan_(plan) {}

    void plan(const Forest& drawn, const Forest& roots) {
        double top = map_metrics::bandTop;
        placeList(&drawn, roots, 0, top, std::nullopt, map_metrics::rootGap);
        plan_.bandsEnd = top - map_metrics::rootGap;
    }

private:
    struct Extent {
        double band = map_metrics::minimumBand;
        std::size_t visible = 1;
    };

    DrawnNode* drawnNode(const Thought& drawn) {
        auto found = map_.nodes_.find(drawn.id);
        if (found == map_.nodes_.end()) {
            plan_.failed = true;
            return nullptr;
        }
        return &found->second;
    }

    // The band and the number of visible nodes of `node`'s branch, from the drawing where
    // the branch is drawn alike, else from its children.
    Extent measure(const Thought* drawn, const Thought& node) {
        if (drawn && sameBranch(*drawn, node)) {
            if (const DrawnNode* d = drawnNode(*drawn))
                return {d->band, d->visible};
            return {};
        }
        if (auto found = measured_.find(&node); found != measured_.end())
            return found->second;
        Extent extent;
        if (!node.folded && !node.children.empty()) {
            ListMatch match(drawn && !drawn->folded ? &drawn->children : nullptr);
            double sum = 0;
            for (const Thought& child : node.children) {
                const Extent inner = measure(match.next(child.id, nullptr), child);
                sum += inner.band;
                extent.visible += inner.visible;
            }
            extent.band = std::max(map_metrics::minimumBand, sum);
        }
        measured_.emplace(&node, extent);
        return extent;
    }

    void placeList(const Forest* drawn, const Forest& list, int depth, double& top,
                   const std::optional<Point>& anchor, double gap) {
        ListMatch match(drawn);
        const auto leave = [this](const Thought& gone) {
            this->leave(gone);
        };
        for (const Thought& node : list) {
            const Thought* partner = match.next(node.id, leave);
            const Extent extent = measure(partner, node);
            placeOne(partner, node, depth, top, anchor, extent);
            top += extent.band + gap;
        }
        match.rest(leave);
    }

    PlacedNode placement(const Thought& node, int depth, double top,
                         const std::optional<Point>& anchor, const Extent& extent) const {
        const double rowY =
            map_metrics::outlineTop + map_metrics::outlineRow * static_cast<double>(row_);
        return placeNode(node, depth, top, extent.band, rowY, anchor, outline_);
    }

    void placeOne(const Thought* drawn, const Thought& node, int depth, double top,
                  const std::optional<Point>& anchor, const Extent& extent) {
        const PlacedNode placed = placement(node, depth, top, anchor, extent);
        DrawnNode* d = drawn ? drawnNode(*drawn) : nullptr;
        if (!d) {
            create(node, depth, top, anchor, extent);
            return;
        }
        const QPointF origin = d->chunk->pos();
        if (d->box.x + origin.x() != placed.box.x) // same depth, same mode: never
            plan_.failed = true;
        if (sameBranch(*drawn, node)) {
            Plan::Step step{Plan::Kind::Keep, d, lastOf(*drawn), placed};
            step.start = index_;
            step.dy = placed.box.y - (d->box.y + origin.y());
            step.band = d->band;
            step.visible = d->visible;
            plan_.steps.push_back(step);
            index_ += d->visible;
            row_ += d->visible;
            return;
        }
        Plan::Step step{Plan::Kind::Refresh, d, d, placed};
        step.band = extent.band;
        step.visible = extent.visible;
        plan_.steps.push_back(step);
        ++index_;
        ++row_;
        const Forest* before = drawn->folded ? nullptr : &drawn->children;
        if (!node.folded) {
            double childTop = top;
            placeList(before, node.children, depth + 1, childTop, childAnchor(placed), 0);
        } else if (before) {
            for (const Thought& gone : *before)
                leave(gone);
        }
    }

    void create(const Thought& node, int depth, double top, const std::optional<Point>& anchor,
                const Extent& extent) {
        Plan::Step step{Plan::Kind::Create, nullptr, nullptr,
                        placement(node, depth, top, anchor, extent)};
        step.band = extent.band;
        step.visible = extent.visible;
        plan_.steps.push_back(step);
        ++row_;
        if (node.folded)
            return;
        const Point joint = childAnchor(step.placed);
        double childTop = top;
        for (const Thought& child : node.children) {
            const Extent inner = measure(nullptr, child);
            create(child, depth + 1, childTop, joint, inner);
            childTop += inner.band;
        }
    }

    void leave(const Thought& gone) {
        const DrawnNode* d = drawnNode(gone);
        if (!d)
            return;
        plan_.leaving.push_back(&gone);
        plan_.leavingNodes += d->visible;
        index_ += d->visible;
    }

    // The last visible node of a drawn branch in pre-order.
    DrawnNode* lastOf(const Thought& drawn) {
        const Thought* node = &drawn;
        while (!node->folded && !node->children.empty())
            node = &node->children.back();
        return drawnNode(*node);
    }

    DrawnMap& map_;
    bool outline_;
    Plan& plan_;
    std::size_t index_ = 0; // the next place in the drawn pre-order
    std::size_t row_ = 0;   // the next place in the new pre-order
    // By node of the new forest, which nothing changes while the plan is made.
    std::unordered_map<const Thought*, Extent> measured_;
};

void DrawnMap::clear(QGraphicsScene& scene) {
    if (auto* map = qobject_cast<SelectionCanvas*>(&scene))
        map->removeContent();
    else
        scene.clear();
    forgetDrawn();
}

void DrawnMap::forgetDrawn() {
    nodes_.clear();
    chunks_.clear();
    fields_.clear();
    repeated_.clear();
    depths_.clear();
    shown_.reset();
    duplicates_ = false;
}

void DrawnMap::show(QGraphicsScene& scene, const Forest& roots, bool outline,
                    const DrawingContext& context) {
    if (scene_ != &scene) {
        // Another scene: what was drawn went with the old one.
        forgetDrawn();
        scene_ = &scene;
    }
    endEditing(scene);
    if (shown_)
        for (const auto& [id, text] : retyped_)
            mutate(*shown_, id, [&](Thought& node) { node.text = text; });
    retyped_.clear();
    if (!shown_ || duplicates_ || outline != outline_ || context.editable != editable_) {
        drawWhole(scene, roots, outline, context);
        return;
    }
    if (!shown_->sharesWith(roots) || context.dictating != dictating_) {
        Plan plan;
        Planner(*this, outline, plan).plan(*shown_, roots);
        // Little of the drawing stays (another record): drawing anew is quicker than taking
        // most items out one by one.
        if (plan.failed || (plan.leavingNodes > 256 && plan.leavingNodes * 4 > nodes_.size())) {
            drawWhole(scene, roots, outline, context);
            return;
        }
        apply(scene, plan, context);
        if (duplicates_) {
            // A node drawn anew repeats the id of one drawn before: which of the two takes
            // the edits depends on their order, which a whole drawing settles.
            drawWhole(scene, roots, outline, context);
            return;
        }
        MapExtent extent;
        extent.visible = nodes_.size();
        while (!depths_.empty() && depths_.back() == 0)
            depths_.pop_back();
        extent.deepest = depths_.empty() ? 0 : static_cast<int>(depths_.size()) - 1;
        extent.bandsEnd = plan.bandsEnd;
        std::tie(width_, height_) = canvasSize(extent, outline);
    }
    shown_ = roots;
    dictating_ = context.dictating;
}

void DrawnMap::drawWhole(QGraphicsScene& scene, const Forest& roots, bool outline,
                         const DrawingContext& context) {
    update(scene, layoutMap(roots, outline), context);
    shown_ = roots;
    outline_ = outline;
    editable_ = context.editable;
    dictating_ = context.dictating;
}

void DrawnMap::update(QGraphicsScene& scene, const MapLayout& layout,
                      const DrawingContext& context) {
    if (scene_ != &scene) {
        forgetDrawn();
        scene_ = &scene;
    }
    endEditing(scene);
    clear(scene);

    // Each node's visible count is known once the pre-order leaves its branch.
    struct Open {
        DrawnNode* node;
        std::size_t start;
    };
    std::vector<Open> open;
    auto closeDownTo = [&](std::size_t depth, std::size_t index) {
        while (open.size() > depth) {
            open.back().node->visible = index - open.back().start;
            open.pop_back();
        }
    };
    MapChunk* chunk = nullptr;
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        const PlacedNode& placed = layout.nodes[i];
        if (!chunk || chunk->members.size() >= std::size_t(MapChunk::capacity)) {
            chunk = new MapChunk;
            chunks_.push_back(chunk);
        }
        DrawnNode* drawn = create(placed, chunk, context);
        drawn->band = placed.band;
        closeDownTo(static_cast<std::size_t>(placed.depth), i);
        open.push_back({drawn, i});
    }
    closeDownTo(0, layout.nodes.size());
    fitIndexDepth(scene, chunks_.size(), true);
    auto* map = qobject_cast<SelectionCanvas*>(&scene);
    for (MapChunk* each : chunks_) {
        each->fit();
        each->refit = false;
        if (map)
            map->addContent(each);
        else
            scene.addItem(each);
    }
    width_ = layout.width;
    height_ = layout.height;
    editable_ = context.editable;
    dictating_ = context.dictating;
}

void DrawnMap::apply(QGraphicsScene& scene, Plan& plan, const DrawingContext& context) {
    shiftRuns(scene, plan);
    removeLeaving(scene, plan);

    std::vector<MapChunk*> added;
    DrawnNode* previous = nullptr;
    for (Plan::Step& step : plan.steps) {
        switch (step.kind) {
        case Plan::Kind::Keep:
            refresh(*step.drawn, step.placed, context);
            previous = step.last;
            break;
        case Plan::Kind::Refresh:
            refresh(*step.drawn, step.placed, context);
            step.drawn->band = step.band;
            step.drawn->visible = step.visible;
            previous = step.drawn;
            break;
        case Plan::Kind::Create:
            previous = createAfter(previous, step.placed, context, added);
            previous->band = step.band;
            previous->visible = step.visible;
            break;
        }
    }
    // The node dictation ran in, or runs in now, where its branch was not looked at.
    for (const std::optional<Uuid>& id : {dictating_, context.dictating})
        if (id)
            if (auto found = nodes_.find(*id); found != nodes_.end()) {
                DrawnNode& drawn = found->second;
                const bool here = context.dictating == drawn.id;
                if (here != drawn.dictating) {
                    showDictation(drawn.microphone, here, context.tint);
                    drawn.dictating = here;
                }
            }

    for (MapChunk* chunk : chunks_)
        if (chunk->refit) {
            chunk->fit();
            chunk->refit = false;
        }
    auto* map = qobject_cast<SelectionCanvas*>(&scene);
    for (MapChunk* chunk : added)
        if (!chunk->scene()) {
            if (map)
                map->addContent(chunk);
            else
                scene.addItem(chunk);
        }
    fitIndexDepth(scene, chunks_.size(), false);
}

void DrawnMap::shiftRuns(QGraphicsScene& scene, const Plan& plan) {
    // Branches next to each other in the drawn pre-order that move alike move as one run.
    struct Run {
        std::size_t start, end;
        double dy;
    };
    std::vector<Run> runs;
    for (const Plan::Step& step : plan.steps) {
        if (step.kind != Plan::Kind::Keep || step.dy == 0)
            continue;
        if (!runs.empty() && runs.back().end == step.start && runs.back().dy == step.dy)
            runs.back().end += step.visible;
        else
            runs.push_back({step.start, step.start + step.visible, step.dy});
    }
    if (runs.empty())
        return;
    std::vector<std::size_t> starts;
    starts.reserve(chunks_.size() + 1);
    std::size_t total = 0;
    for (const MapChunk* chunk : chunks_) {
        starts.push_back(total);
        total += chunk->members.size();
    }
    starts.push_back(total);

    // A chunk wholly inside a run moves as one; the nodes of a chunk that a run only
    // partly covers move one by one.
    std::vector<std::pair<MapChunk*, double>> whole;
    for (const Run& run : runs) {
        std::size_t c = static_cast<std::size_t>(
            std::upper_bound(starts.begin(), starts.end(), run.start) - starts.begin() - 1);
        for (; c < chunks_.size() && starts[c] < run.end; ++c) {
            MapChunk* chunk = chunks_[c];
            const std::size_t from = std::max(run.start, starts[c]);
            const std::size_t to = std::min(run.end, starts[c + 1]);
            if (from == starts[c] && to == starts[c + 1]) {
                whole.emplace_back(chunk, run.dy);
                continue;
            }
            for (std::size_t i = from; i < to; ++i)
                moveBy(*chunk->members[i - starts[c]], run.dy);
        }
    }
    // Many chunks moving: the scene repaints whole, rather than working out the area of every
    // one before the next paint.
    if (whole.size() > 8)
        scene.update();
    for (auto [chunk, dy] : whole)
        chunk->setPos(chunk->pos() + QPointF(0, dy));
}

void DrawnMap::removeLeaving(QGraphicsScene& scene, const Plan& plan) {
    if (plan.leaving.empty())
        return;
    std::vector<DrawnNode*> gone;
    gone.reserve(plan.leavingNodes);
    std::vector<const Thought*> pending(plan.leaving.begin(), plan.leaving.end());
    while (!pending.empty()) {
        const Thought* node = pending.back();
        pending.pop_back();
        auto found = nodes_.find(node->id);
        if (found == nodes_.end())
            continue;
        DrawnNode& drawn = found->second;
        drawn.leaving = true;
        gone.push_back(&drawn);
        if (!node->folded)
            for (const Thought& child : node->children)
                pending.push_back(&child);
    }
    // A chunk left with no node goes whole, its items with it; of the other chunks only the
    // gone nodes' items go.
    std::vector<QGraphicsItem*> items;
    for (DrawnNode* drawn : gone)
        drawn->chunk->refit = true;
    for (MapChunk* chunk : chunks_) {
        if (!chunk->refit)
            continue;
        const std::size_t before = chunk->members.size();
        std::erase_if(chunk->members, [](const DrawnNode* d) { return d->leaving; });
        chunk->nodes = static_cast<int>(chunk->members.size());
        if (chunk->members.empty() && before > 0)
            items.push_back(chunk);
    }
    std::erase_if(chunks_, [](const MapChunk* chunk) { return chunk->members.empty(); });
    for (DrawnNode* drawn : gone) {
        if (!drawn->chunk->members.empty())
            for (QGraphicsItem* item : itemsOf(*drawn))
                items.push_back(item);
        countDepth(drawn->depth, -1);
        // A copy: the key must not live in the element that the erase frees.
        const Uuid id = drawn->id;
        fields_.erase(id);
        nodes_.erase(id); // `drawn` is gone from here on; its chunk goes below, if empty
    }
    removeItems(scene, items);
}

DrawnNode* DrawnMap::createAfter(DrawnNode* previous, const PlacedNode& placed,
                                 const DrawingContext& context, std::vector<MapChunk*>& added) {
    // The new node goes right after the previous one in the pre-order, in its chunk when that
    // has room, else in a new chunk between the two halves of it.
    MapChunk* chunk = previous ? previous->chunk : (chunks_.empty() ? nullptr : chunks_.front());
    std::size_t at = 0;
    if (previous) {
        auto it = std::find(chunk->members.rbegin(), chunk->members.rend(), previous);
        at = static_cast<std::size_t>(chunk->members.rend() - it);
    }
    const std::size_t room =
        std::size_t(chunk && chunk->scene() ? 2 * MapChunk::capacity : MapChunk::capacity);
    if (!chunk || chunk->members.size() >= room) {
        // An index, not an iterator: the split inserts into `chunks_`, which may reallocate.
        std::size_t place = 0;
        if (chunk) {
            place = chunkIndex(chunk);
            if (at > 0) {
                if (at < chunk->members.size())
                    splitAfter(chunk, at, added);
                ++place;
            }
        }
        chunk = *chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(place), new MapChunk);
        added.push_back(chunk);
        at = 0;
    }
    DrawnNode* drawn = create(placed, chunk, context);
    // `create` appends; the node belongs at `at`.
    chunk->members.pop_back();
    chunk->members.insert(chunk->members.begin() + static_cast<std::ptrdiff_t>(at), drawn);
    return drawn;
}

MapChunk* DrawnMap::splitAfter(MapChunk* chunk, std::size_t position,
                               std::vector<MapChunk*>& added) {
    // The later nodes go to a chunk of their own at the same place, keeping their positions.
    auto* rest = new MapChunk;
    rest->setPos(chunk->pos());
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunkIndex(chunk) + 1), rest);
    if (chunk->scene()) {
        if (auto* map = qobject_cast<SelectionCanvas*>(chunk->scene()))
            map->addContent(rest);
        else
            chunk->scene()->addItem(rest);
    } else {
        added.push_back(rest);
    }
    rest->members.assign(chunk->members.begin() + static_cast<std::ptrdiff_t>(position),
                         chunk->members.end());
    chunk->members.resize(position);
    for (DrawnNode* drawn : rest->members) {
        for (QGraphicsItem* item : itemsOf(*drawn))
            item->setParentItem(rest->content());
        drawn->chunk = rest;
    }
    chunk->nodes = static_cast<int>(chunk->members.size());
    rest->nodes = static_cast<int>(rest->members.size());
    chunk->refit = true;
    rest->refit = true;
    return rest;
}

std::size_t DrawnMap::chunkIndex(const MapChunk* chunk) const {
    return static_cast<std::size_t>(std::find(chunks_.begin(), chunks_.end(), chunk) -
                                    chunks_.begin());
}

void DrawnMap::endEditing(QGraphicsScene& scene) {
    // A drawing made anew would have no field in the keyboard focus and none being edited.
    if (scene.focusItem())
        scene.setFocusItem(nullptr);
    endEditors();
    mayEdit_.clear();
}

void DrawnMap::endEditors() {
    // An editor outlives the focus while the window is inactive. Editing only ever begins on
    // a selected node, so the fields selected since the last drawing are the ones to check.
    for (const Uuid& id : mayEdit_)
        if (auto found = fields_.find(id); found != fields_.end() && found->second->editor())
            found->second->endEditing();
}

void DrawnMap::removeItems(QGraphicsScene& scene, const std::vector<QGraphicsItem*>& items) {
    if (auto* map = qobject_cast<SelectionCanvas*>(&scene)) {
        map->removeContent(items);
        return;
    }
    for (QGraphicsItem* item : items)
        delete item;
}

void DrawnMap::countDepth(int depth, int change) {
    const auto at = static_cast<std::size_t>(depth);
    if (depths_.size() <= at)
        depths_.resize(at + 1, 0);
    depths_[at] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(depths_[at]) + change);
}

DrawnNode* DrawnMap::create(const PlacedNode& placed, MapChunk* chunk,
                            const DrawingContext& context) {
    DrawnNode drawn = make(placed, chunk, context);
    auto [slot, inserted] = nodes_.try_emplace(placed.node->id, drawn);
    DrawnNode* made = &slot->second;
    if (inserted) {
        fields_[placed.node->id] = drawn.field;
    } else {
        // A node that repeats an earlier node's id is shown but not edited: every edit
        // reaches the first node with the id, so typing here would overwrite that one. The
        // next drawing starts anew, so these are kept only until then.
        duplicates_ = true;
        drawn.field->setEditable(false);
        drawn.editable = false;
        made = &repeated_.emplace_back(drawn);
    }
    chunk->members.push_back(made);
    chunk->nodes = static_cast<int>(chunk->members.size());
    return made;
}

DrawnNode DrawnMap::make(const PlacedNode& placed, MapChunk* chunk, const DrawingContext& context) {
    const Thought& node = *placed.node;
    const NodeLook& shared = look();
    const QPointF origin = -chunk->pos();
    PlacedNode local = placed;
    local.box = shifted(placed.box, origin);
    DrawnNode drawn;
    drawn.id = node.id;
    drawn.chunk = chunk;

    setConnector(drawn, shifted(placed.connector, origin));

    auto* field = new NodeField(toQt(local.box), chunk->content());
    field->nodeID = node.id;
    field->setEditable(context.editable);
    field->setStringValue(QString::fromStdString(node.text));
    field->setPlaceholder(shared.placeholder);
    field->setFont(placed.depth == 0 ? shared.rootFont : shared.nodeFont);
    field->setTextColor(labelColor());
    // The plain look, set while the item is cheap to change; `highlight` paints the selected.
    paintSelection(field, false, context.tint);
    drawn.field = field;

    drawn.materials = new NodeDetailButton(toQt(local.materialsButton()), chunk->content());
    drawn.materials->setTitle(materialsButtonTitle(node));
    drawn.materials->setFont(shared.buttonFont);
    drawn.materials->setContentTint(context.tint);

    const bool here = context.dictating && *context.dictating == node.id;
    drawn.microphone = new NodeDetailButton(toQt(local.microphoneButton()), chunk->content());
    showDictation(drawn.microphone, here, context.tint);
    // A click on it leaves the keyboard where it was; startVoice decides.
    drawn.microphone->setFlag(QGraphicsItem::ItemStopsFocusHandling);
    drawn.microphone->setAccessibilityDescription(shared.voiceDescription);
    drawn.microphone->setToolTip(shared.voiceTip);

    includeItems(drawn);
    drawn.box = local.box;
    drawn.text = node.text;
    drawn.materialsState = materialsState(node);
    drawn.depth = placed.depth;
    countDepth(placed.depth, 1);
    drawn.dictating = here;
    drawn.editable = context.editable;
    setBadge(drawn, placed, context.tint);
    if (context.wire)
        context.wire(node.id, drawn);
    return drawn;
}

void DrawnMap::refresh(DrawnNode& drawn, const PlacedNode& placed, const DrawingContext& context) {
    const Thought& node = *placed.node;
    if (placed.box.width != drawn.box.width || placed.box.height != drawn.box.height) {
        // Another width (the other mode): the buttons' sizes follow it. Made anew.
        MapChunk* chunk = drawn.chunk;
        removeItems(*scene_, itemsOf(drawn));
        countDepth(drawn.depth, -1);
        const std::size_t visible = drawn.visible;
        const double band = drawn.band;
        drawn = make(placed, chunk, context);
        drawn.visible = visible;
        drawn.band = band;
        fields_[node.id] = drawn.field;
        return;
    }
    const QPointF origin = -drawn.chunk->pos();
    if (const Rect box = shifted(placed.box, origin); box != drawn.box)
        place(drawn, box);
    if (const std::optional<MapCurve> curve = shifted(placed.connector, origin);
        curve != drawn.curve)
        setConnector(drawn, curve);
    if (node.text != drawn.text) {
        drawn.field->setStringValue(QString::fromStdString(node.text));
        drawn.text = node.text;
    }
    if (placed.depth != drawn.depth) {
        if ((placed.depth == 0) != (drawn.depth == 0))
            drawn.field->setFont(placed.depth == 0 ? look().rootFont : look().nodeFont);
        countDepth(drawn.depth, -1);
        countDepth(placed.depth, 1);
        drawn.depth = placed.depth;
    }
    if (context.editable != drawn.editable) {
        drawn.field->setEditable(context.editable);
        drawn.editable = context.editable;
    }
    if (MaterialsState state = materialsState(node); state != drawn.materialsState) {
        drawn.materials->setTitle(materialsButtonTitle(node));
        drawn.materialsState = state;
    }
    if (const bool here = context.dictating && *context.dictating == node.id;
        here != drawn.dictating) {
        showDictation(drawn.microphone, here, context.tint);
        drawn.dictating = here;
    }
    setBadge(drawn, placed, context.tint);
}

void DrawnMap::place(DrawnNode& drawn, const Rect& box) {
    PlacedNode local;
    local.box = box;
    drawn.field->setPos(topLeft(box));
    drawn.materials->setPos(topLeft(local.materialsButton()));
    drawn.microphone->setPos(topLeft(local.microphoneButton()));
    if (drawn.badge)
        drawn.badge->setPos(box.right() + 7, box.y + 12);
    drawn.box = box;
    includeItems(drawn);
}

void DrawnMap::moveBy(DrawnNode& drawn, double dy) {
    place(drawn, shifted(drawn.box, QPointF(0, dy)));
    if (drawn.curve)
        setConnector(drawn, shifted(*drawn.curve, QPointF(0, dy)));
}

void DrawnMap::setConnector(DrawnNode& drawn, const std::optional<MapCurve>& curve) {
    MapChunk* chunk = drawn.chunk;
    drawn.curve = curve;
    if (!curve) {
        if (drawn.connector)
            removeItems(*scene_, {drawn.connector});
        drawn.connector = nullptr;
        return;
    }
    const MapCurve& c = *curve;
    if (drawn.connector)
        drawn.connector->setPoints(toQt(c.start), toQt(c.control1), toQt(c.control2), toQt(c.end));
    else
        drawn.connector = new ConnectorItem(toQt(c.start), toQt(c.control1), toQt(c.control2),
                                            toQt(c.end), chunk->content());
    include(chunk, drawn.connector);
}

void DrawnMap::setBadge(DrawnNode& drawn, const PlacedNode& placed, const QColor& tint) {
    std::optional<Rect> frame = placed.badge();
    const std::size_t count = frame ? placed.node->children.size() : 0;
    if (count == drawn.badgeCount)
        return;
    if (drawn.badge && scene_)
        removeItems(*scene_, {drawn.badge});
    drawn.badge = nullptr;
    drawn.badgeCount = count;
    if (!frame)
        return;
    drawn.badge = new BadgeItem(toQt(shifted(*frame, -drawn.chunk->pos())),
                                QString::fromStdString(badgeText(*placed.node)), tint,
                                drawn.chunk->content());
    include(drawn.chunk, drawn.badge);
}

void DrawnMap::showText(const Uuid& id, const std::string& text) {
    auto found = nodes_.find(id);
    if (found == nodes_.end())
        return;
    found->second.field->setStringValue(QString::fromStdString(text));
    noteTyped(id, text);
}

void DrawnMap::noteTyped(const Uuid& id, const std::string& text) {
    if (auto found = nodes_.find(id); found != nodes_.end())
        found->second.text = text;
    // The drawn forest takes the text before the next drawing compares with it, which spares
    // each keystroke a search of the map.
    auto same = std::find_if(retyped_.begin(), retyped_.end(),
                             [&](const auto& typed) { return typed.first == id; });
    if (same != retyped_.end())
        same->second = text;
    else
        retyped_.emplace_back(id, text);
}

void DrawnMap::highlight(const std::set<Uuid>& selected, const QColor& tint) {
    for (const Uuid& id : painted_)
        if (!selected.count(id))
            if (auto found = fields_.find(id); found != fields_.end())
                paintSelection(found->second, false, tint);
    for (const Uuid& id : selected)
        if (auto found = fields_.find(id); found != fields_.end())
            paintSelection(found->second, true, tint);
    painted_ = selected;
    mayEdit_.insert(selected.begin(), selected.end());
}

} // namespace pondril
