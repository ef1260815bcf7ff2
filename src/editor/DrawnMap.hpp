#pragma once

#include "editor/MapLayout.hpp"
#include "model/Uuid.hpp"

#include <QColor>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;

namespace pondril {

class BadgeItem;
class ConnectorItem;
class MapChunk;
class NodeDetailButton;
class NodeField;

// A node's materials as its button's title tells them.
struct MaterialsState {
    bool note = false;
    std::size_t files = 0;
    bool revisit = false;
    bool operator==(const MaterialsState&) const = default;
};

// The items that show one node, and what they show as last drawn (positions in the scene's
// coordinates), so that a new layout can be compared with them.
struct DrawnNode {
    Uuid id;
    std::size_t index = 0; // in the pre-order of the last update
    MapChunk* chunk = nullptr;
    NodeField* field = nullptr;
    NodeDetailButton* materials = nullptr;
    NodeDetailButton* microphone = nullptr;
    BadgeItem* badge = nullptr;         // a folded node with children
    ConnectorItem* connector = nullptr; // to the parent, in map mode
    Rect box;
    std::optional<MapCurve> curve;
    std::string text;
    MaterialsState materialsState;
    std::size_t badgeCount = 0; // 0: no badge
    bool root = false;
    bool dictating = false;
    bool editable = true;
    std::uint32_t pass = 0; // the last update whose layout held the node
};

// What the nodes' looks depend on besides the nodes themselves.
struct DrawingContext {
    bool editable = true;
    std::optional<Uuid> dictating;
    QColor tint;
    // Gives a new node's items their handlers.
    std::function<void(const Uuid&, DrawnNode&)> wire;
};

// The map as the canvas shows it, item by item. `update` brings the scene to a new layout by
// changing only the items whose frame, text or look differ, adding and removing the nodes
// that came and went, and moving whole chunks whose nodes all shifted alike; the scene then
// holds what a drawing made from nothing would. `fields` (id to field) follows along.
class DrawnMap {
public:
    explicit DrawnMap(std::unordered_map<Uuid, NodeField*>& fields) : fields_(fields) {}

    void update(QGraphicsScene& scene, const MapLayout& layout, const DrawingContext& context);
    // Drops everything and draws the layout anew.
    void redraw(QGraphicsScene& scene, const MapLayout& layout, const DrawingContext& context);

    // The node's field was given `text` without a new layout.
    void showText(const Uuid& id, const std::string& text);
    // The node's text was typed into its field, which shows it already. A later update that
    // brings back another text (an undo) then puts that into the field.
    void noteTyped(const Uuid& id, const std::string& text);

    // Paints the selected fields' look and gives every other field that had a look of its
    // own (selected before, or `markPainted`) the plain one again.
    void highlight(const std::set<Uuid>& selected, const QColor& tint);
    // A field's look was changed outside `highlight`; the next one restores it.
    void markPainted(const Uuid& id) { painted_.insert(id); }

    const std::unordered_map<Uuid, DrawnNode>& nodes() const { return nodes_; }

private:
    void clear(QGraphicsScene& scene);
    void endEditing(QGraphicsScene& scene);
    DrawnNode* create(const PlacedNode& placed, MapChunk* chunk, const DrawingContext& context);
    DrawnNode* find(const Uuid& id, std::size_t& cursor);
    DrawnNode make(const PlacedNode& placed, MapChunk* chunk, const DrawingContext& context);
    void refresh(DrawnNode& drawn, const PlacedNode& placed, const DrawingContext& context);
    void place(DrawnNode& drawn, const PlacedNode& placed);
    void setConnector(DrawnNode& drawn, const std::optional<MapCurve>& curve);
    void setBadge(DrawnNode& drawn, const PlacedNode& placed, const QColor& tint);
    void removeItems(QGraphicsScene& scene, const std::vector<QGraphicsItem*>& items);
    void removeGone(QGraphicsScene& scene);

    std::unordered_map<Uuid, NodeField*>& fields_;
    std::unordered_map<Uuid, DrawnNode> nodes_;
    std::vector<DrawnNode*> order_;  // the nodes_ in the pre-order of the last update
    std::deque<DrawnNode> repeated_; // later nodes whose id an earlier node already has
    std::vector<MapChunk*> chunks_;
    std::set<Uuid> painted_;
    std::set<Uuid> mayEdit_; // selected since the last update: the only fields that can edit
    QGraphicsScene* scene_ = nullptr; // the scene the items are in
    std::uint32_t pass_ = 0;
    bool duplicates_ = false; // an id appeared twice: only a whole drawing shows both
};

} // namespace pondril
