#include "editor/DrawnMap.hpp"

#include "editor/Appearance.hpp"
#include "editor/BadgeItem.hpp"
#include "editor/ConnectorItem.hpp"
#include "editor/MapChunk.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "materials/NodeDetailButton.hpp"
#include "platform/QtGeometry.hpp"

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

Point operator-(const Point& a, const Point& b) {
    return {a.x - b.x, a.y - b.y};
}

Point operator+(const Point& a, const Point& b) {
    return {a.x + b.x, a.y + b.y};
}

Point topLeft(const Rect& r) {
    return {r.x, r.y};
}

// `curve` moved by `by`.
MapCurve shifted(const MapCurve& curve, const Point& by) {
    return {curve.start + by, curve.control1 + by, curve.control2 + by, curve.end + by};
}

QPointF local(const Point& p, const QPointF& origin) {
    return toQt(p) - origin;
}

std::vector<QGraphicsItem*> itemsOf(const DrawnNode& drawn) {
    std::vector<QGraphicsItem*> items;
    for (QGraphicsItem* item :
         {static_cast<QGraphicsItem*>(drawn.connector), static_cast<QGraphicsItem*>(drawn.field),
          static_cast<QGraphicsItem*>(drawn.materials),
          static_cast<QGraphicsItem*>(drawn.microphone), static_cast<QGraphicsItem*>(drawn.badge)})
        if (item)
            items.push_back(item);
    return items;
}

} // namespace

void DrawnMap::redraw(QGraphicsScene& scene, const MapLayout& layout,
                      const DrawingContext& context) {
    clear(scene);
    update(scene, layout, context);
}

void DrawnMap::clear(QGraphicsScene& scene) {
    if (auto* map = qobject_cast<SelectionCanvas*>(&scene))
        map->removeContent();
    else
        scene.clear();
    nodes_.clear();
    order_.clear();
    chunks_.clear();
    fields_.clear();
    repeated_.clear();
    duplicates_ = false;
}

DrawnNode* DrawnMap::find(const Uuid& id, std::size_t& cursor) {
    // Most nodes follow the same node as in the last drawing: no search for those.
    DrawnNode* drawn = nullptr;
    if (cursor < order_.size() && order_[cursor]->id == id) {
        drawn = order_[cursor];
    } else if (auto found = nodes_.find(id); found != nodes_.end()) {
        drawn = &found->second;
    }
    if (drawn)
        cursor = drawn->index + 1;
    return drawn;
}

void DrawnMap::update(QGraphicsScene& scene, const MapLayout& layout,
                      const DrawingContext& context) {
    if (scene_ != &scene) {
        // Another scene: what was drawn went with the old one.
        nodes_.clear();
        order_.clear();
        chunks_.clear();
        fields_.clear();
        repeated_.clear();
        scene_ = &scene;
    }
    if (duplicates_)
        clear(scene);
    endEditing(scene);
    ++pass_;

    // Which drawn nodes stay, and whether each chunk's nodes all shift alike.
    for (MapChunk* chunk : chunks_) {
        chunk->shiftKnown = false;
        chunk->rigid = true;
        chunk->refit = false;
    }
    std::vector<DrawnNode*> matched(layout.nodes.size(), nullptr);
    std::size_t kept = 0;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        const PlacedNode& placed = layout.nodes[i];
        DrawnNode* found = find(placed.node->id, cursor);
        if (!found)
            continue;
        DrawnNode& drawn = *found;
        if (drawn.pass == pass_) {
            duplicates_ = true;
            continue;
        }
        drawn.pass = pass_;
        matched[i] = &drawn;
        ++kept;
        MapChunk& chunk = *drawn.chunk;
        const Point by = topLeft(placed.box) - topLeft(drawn.box);
        const bool sameShape = placed.box.width == drawn.box.width &&
                               placed.box.height == drawn.box.height &&
                               placed.connector.has_value() == drawn.curve.has_value() &&
                               (!drawn.curve || *placed.connector == shifted(*drawn.curve, by));
        const QPointF shift = toQt(by);
        if (!sameShape || (chunk.shiftKnown && chunk.shift != shift))
            chunk.rigid = false;
        chunk.shift = shift;
        chunk.shiftKnown = true;
    }

    // Little of the old drawing stays (another record, the other mode): drawing anew is
    // quicker than taking most items out one by one.
    const std::size_t gone = nodes_.size() - kept;
    std::size_t reshaped = 0;
    for (const MapChunk* chunk : chunks_)
        reshaped += chunk->shiftKnown && !chunk->rigid;
    if (duplicates_ || (gone > 256 && gone * 4 > nodes_.size()) ||
        (reshaped > 16 && reshaped * 2 > chunks_.size())) {
        clear(scene);
        std::fill(matched.begin(), matched.end(), nullptr);
    }

    std::vector<MapChunk*> moving;
    for (MapChunk* chunk : chunks_)
        if (chunk->shiftKnown && chunk->rigid && !chunk->shift.isNull())
            moving.push_back(chunk);
    // Many chunks moving: the scene repaints whole, rather than working out the area of every
    // item in every moved chunk before the next paint.
    if (moving.size() > 8)
        scene.update();
    for (MapChunk* chunk : moving)
        chunk->setPos(chunk->pos() + chunk->shift);
    if (kept < nodes_.size())
        removeGone(scene);

    // Nodes the drawing lacks join the chunk of the node before them, or a new chunk.
    std::vector<MapChunk*> added;
    MapChunk* chunk = nullptr;
    order_.clear();
    order_.reserve(layout.nodes.size());
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        const PlacedNode& placed = layout.nodes[i];
        if (DrawnNode* drawn = matched[i]) {
            chunk = drawn->chunk;
            if (chunk->rigid) {
                drawn->box = placed.box;
                drawn->curve = placed.connector;
            }
            refresh(*drawn, placed, context);
            drawn->index = order_.size();
            order_.push_back(drawn);
            continue;
        }
        const int room = chunk && chunk->scene() ? 2 * MapChunk::capacity : MapChunk::capacity;
        if (!chunk || chunk->nodes >= room) {
            chunk = new MapChunk;
            chunks_.push_back(chunk);
            added.push_back(chunk);
        }
        DrawnNode* drawn = create(placed, chunk, context);
        drawn->index = order_.size();
        order_.push_back(drawn);
    }
    for (MapChunk* each : chunks_)
        if (each->refit)
            each->fit();
    auto* map = qobject_cast<SelectionCanvas*>(&scene);
    for (MapChunk* each : added) {
        if (map)
            map->addContent(each);
        else
            scene.addItem(each);
    }
}

void DrawnMap::endEditing(QGraphicsScene& scene) {
    // A drawing made anew would have no field in the keyboard focus and none being edited.
    if (scene.focusItem())
        scene.setFocusItem(nullptr);
    // An editor outlives the focus while the window is inactive. Editing only ever begins on
    // a selected node, so the fields selected since the last drawing are the ones to check.
    for (const Uuid& id : mayEdit_)
        if (auto found = fields_.find(id); found != fields_.end() && found->second->editor())
            found->second->endEditing();
    mayEdit_.clear();
}

void DrawnMap::removeGone(QGraphicsScene& scene) {
    // A chunk left with no node goes whole, its items with it; of the other chunks only the
    // gone nodes' items go.
    std::vector<DrawnNode*> gone;
    std::vector<QGraphicsItem*> items;
    for (DrawnNode* drawn : order_) {
        if (drawn->pass == pass_)
            continue;
        gone.push_back(drawn);
        if (--drawn->chunk->nodes == 0)
            items.push_back(drawn->chunk);
    }
    std::erase_if(chunks_, [](const MapChunk* chunk) { return chunk->nodes == 0; });
    for (DrawnNode* drawn : gone) {
        if (drawn->chunk->nodes > 0) {
            drawn->chunk->refit = true;
            for (QGraphicsItem* item : itemsOf(*drawn))
                items.push_back(item);
        }
        fields_.erase(drawn->id);
        nodes_.erase(drawn->id); // `drawn` is gone from here on
    }
    removeItems(scene, items);
}

void DrawnMap::removeItems(QGraphicsScene& scene, const std::vector<QGraphicsItem*>& items) {
    if (auto* map = qobject_cast<SelectionCanvas*>(&scene)) {
        map->removeContent(items);
        return;
    }
    for (QGraphicsItem* item : items)
        delete item;
}

DrawnNode* DrawnMap::create(const PlacedNode& placed, MapChunk* chunk,
                            const DrawingContext& context) {
    DrawnNode drawn = make(placed, chunk, context);
    auto [slot, inserted] = nodes_.try_emplace(placed.node->id, drawn);
    if (inserted) {
        fields_[placed.node->id] = drawn.field;
        return &slot->second;
    }
    // A node that repeats an earlier node's id is shown but not edited: every edit reaches the
    // first node with the id, so typing here would overwrite that one. The next drawing starts
    // anew, so these are kept only until then.
    duplicates_ = true;
    drawn.field->setEditable(false);
    drawn.editable = false;
    return &repeated_.emplace_back(drawn);
}

DrawnNode DrawnMap::make(const PlacedNode& placed, MapChunk* chunk, const DrawingContext& context) {
    const Thought& node = *placed.node;
    const NodeLook& shared = look();
    const QPointF origin = chunk->pos();
    DrawnNode drawn;
    drawn.id = node.id;
    drawn.chunk = chunk;
    ++chunk->nodes;
    chunk->refit = true;

    setConnector(drawn, placed.connector);

    auto* field = new NodeField(toQt(placed.box).translated(-origin), chunk->content());
    field->nodeID = node.id;
    field->setEditable(context.editable);
    field->setStringValue(QString::fromStdString(node.text));
    field->setPlaceholder(shared.placeholder);
    field->setFont(placed.depth == 0 ? shared.rootFont : shared.nodeFont);
    field->setTextColor(labelColor());
    // The plain look, set while the item is cheap to change; `highlight` paints the selected.
    paintSelection(field, false, context.tint);
    drawn.field = field;

    drawn.materials =
        new NodeDetailButton(toQt(placed.materialsButton()).translated(-origin), chunk->content());
    drawn.materials->setTitle(materialsButtonTitle(node));
    drawn.materials->setFont(shared.buttonFont);
    drawn.materials->setContentTint(context.tint);

    const bool here = context.dictating && *context.dictating == node.id;
    drawn.microphone =
        new NodeDetailButton(toQt(placed.microphoneButton()).translated(-origin), chunk->content());
    showDictation(drawn.microphone, here, context.tint);
    // A click on it leaves the keyboard where it was; startVoice decides.
    drawn.microphone->setFlag(QGraphicsItem::ItemStopsFocusHandling);
    drawn.microphone->setAccessibilityDescription(shared.voiceDescription);
    drawn.microphone->setToolTip(shared.voiceTip);

    drawn.box = placed.box;
    drawn.text = node.text;
    drawn.materialsState = materialsState(node);
    drawn.root = placed.depth == 0;
    drawn.dictating = here;
    drawn.editable = context.editable;
    drawn.pass = pass_;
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
        --chunk->nodes;
        drawn = make(placed, chunk, context);
        fields_[node.id] = drawn.field;
        return;
    }
    if (placed.box != drawn.box)
        place(drawn, placed);
    if (placed.connector != drawn.curve)
        setConnector(drawn, placed.connector);
    if (node.text != drawn.text) {
        drawn.field->setStringValue(QString::fromStdString(node.text));
        drawn.text = node.text;
    }
    if (const bool root = placed.depth == 0; root != drawn.root) {
        drawn.field->setFont(root ? look().rootFont : look().nodeFont);
        drawn.root = root;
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

void DrawnMap::place(DrawnNode& drawn, const PlacedNode& placed) {
    const QPointF origin = drawn.chunk->pos();
    drawn.field->setPos(local(topLeft(placed.box), origin));
    drawn.materials->setPos(local(topLeft(placed.materialsButton()), origin));
    drawn.microphone->setPos(local(topLeft(placed.microphoneButton()), origin));
    if (drawn.badge)
        if (std::optional<Rect> badge = placed.badge())
            drawn.badge->setPos(local(topLeft(*badge), origin));
    drawn.box = placed.box;
    drawn.chunk->refit = true;
}

void DrawnMap::setConnector(DrawnNode& drawn, const std::optional<MapCurve>& curve) {
    MapChunk* chunk = drawn.chunk;
    chunk->refit = true;
    drawn.curve = curve;
    if (!curve) {
        if (drawn.connector)
            removeItems(*scene_, {drawn.connector});
        drawn.connector = nullptr;
        return;
    }
    const QPointF origin = chunk->pos();
    const MapCurve& c = *curve;
    if (drawn.connector)
        drawn.connector->setPoints(local(c.start, origin), local(c.control1, origin),
                                   local(c.control2, origin), local(c.end, origin));
    else
        drawn.connector =
            new ConnectorItem(local(c.start, origin), local(c.control1, origin),
                              local(c.control2, origin), local(c.end, origin), chunk->content());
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
    drawn.badge = new BadgeItem(toQt(*frame).translated(-drawn.chunk->pos()),
                                QString::fromStdString(badgeText(*placed.node)), tint,
                                drawn.chunk->content());
    drawn.chunk->refit = true;
}

void DrawnMap::showText(const Uuid& id, const std::string& text) {
    auto found = nodes_.find(id);
    if (found == nodes_.end())
        return;
    found->second.field->setStringValue(QString::fromStdString(text));
    found->second.text = text;
}

void DrawnMap::noteTyped(const Uuid& id, const std::string& text) {
    if (auto found = nodes_.find(id); found != nodes_.end())
        found->second.text = text;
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
