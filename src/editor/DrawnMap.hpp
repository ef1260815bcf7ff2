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
#include <utility>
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

// The items that show one node, and what they show as last drawn, so that a new drawing can
// be compared with them. Positions are in the coordinates of the node's chunk, so that moving
// the chunk moves its nodes without touching them.
struct DrawnNode {
    Uuid id;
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
    int depth = 0;
    bool dictating = false;
    bool editable = true;
    bool leaving = false;    // its subtree goes in the drawing under way
    double band = 0;         // map mode: the height of its subtree's band
    std::size_t visible = 1; // the visible nodes of its subtree, itself included
};

// What the nodes' looks depend on besides the nodes themselves.
struct DrawingContext {
    bool editable = true;
    std::optional<Uuid> dictating;
    QColor tint;
    // Gives a new node's items their handlers.
    std::function<void(const Uuid&, DrawnNode&)> wire;
};

// The map as the canvas shows it, item by item; `fields` (id to field) follows along.
//
// `show` brings the scene from the forest it showed last to a new one at the cost of what
// changed between the two. The forests share every branch an edit did not touch (their child
// lists are shared until changed), so the comparison descends only into lists that differ: a
// branch whose children are still the very same list is drawn as before, at most shifted, and
// a shift moves the chunks that hold it rather than its items. The scene then holds what a
// drawing made from nothing would.
class DrawnMap {
public:
    explicit DrawnMap(std::unordered_map<Uuid, NodeField*>& fields) : fields_(fields) {}

    void show(QGraphicsScene& scene, const Forest& roots, bool outline,
              const DrawingContext& context);
    // Drops whatever was drawn and draws the layout whole.
    void update(QGraphicsScene& scene, const MapLayout& layout, const DrawingContext& context);
    void redraw(QGraphicsScene& scene, const MapLayout& layout, const DrawingContext& context) {
        update(scene, layout, context);
    }

    // The canvas size for what is drawn.
    double width() const { return width_; }
    double height() const { return height_; }

    // The node's field was given `text` without a new drawing; the open map holds it too.
    void showText(const Uuid& id, const std::string& text);
    // The node's text was typed into its field, which shows it already. A later drawing that
    // brings back another text (an undo) then puts that into the field.
    void noteTyped(const Uuid& id, const std::string& text);

    // Paints the selected fields' look and gives every other field that had a look of its
    // own (selected before, or `markPainted`) the plain one again.
    void highlight(const std::set<Uuid>& selected, const QColor& tint);
    // A field's look was changed outside `highlight`; the next one restores it.
    void markPainted(const Uuid& id) { painted_.insert(id); }

    const std::unordered_map<Uuid, DrawnNode>& nodes() const { return nodes_; }

    // Ends the editing of every field that may have an editor, without a drawing: only the
    // fields selected since the last drawing can, so a big map's others are not visited.
    void endEditors();

private:
    struct Plan;
    class Planner;

    void clear(QGraphicsScene& scene);
    // Lets go of what was drawn, without touching a scene (whose items may be gone already).
    void forgetDrawn();
    void drawWhole(QGraphicsScene& scene, const Forest& roots, bool outline,
                   const DrawingContext& context);
    void endEditing(QGraphicsScene& scene);
    void apply(QGraphicsScene& scene, Plan& plan, const DrawingContext& context);
    void shiftRuns(QGraphicsScene& scene, const Plan& plan);
    void removeLeaving(QGraphicsScene& scene, const Plan& plan);
    DrawnNode* createAfter(DrawnNode* previous, const PlacedNode& placed,
                           const DrawingContext& context, std::vector<MapChunk*>& added);
    MapChunk* splitAfter(MapChunk* chunk, std::size_t position, std::vector<MapChunk*>& added);
    std::size_t chunkIndex(const MapChunk* chunk) const;
    DrawnNode* create(const PlacedNode& placed, MapChunk* chunk, const DrawingContext& context);
    DrawnNode make(const PlacedNode& placed, MapChunk* chunk, const DrawingContext& context);
    void refresh(DrawnNode& drawn, const PlacedNode& placed, const DrawingContext& context);
    void place(DrawnNode& drawn, const Rect& box);
    void moveBy(DrawnNode& drawn, double dy);
    void setConnector(DrawnNode& drawn, const std::optional<MapCurve>& curve);
    void setBadge(DrawnNode& drawn, const PlacedNode& placed, const QColor& tint);
    void removeItems(QGraphicsScene& scene, const std::vector<QGraphicsItem*>& items);
    void countDepth(int depth, int change);

    std::unordered_map<Uuid, NodeField*>& fields_;
    // Chunks' members, plans and `previous` in `apply` point at the nodes of `nodes_` and
    // `repeated_`: both keep an element where it is until it is erased (a node map's rehash
    // and a deque's push_back move none), and only nodes that leave the drawing are erased.
    std::unordered_map<Uuid, DrawnNode> nodes_;
    std::deque<DrawnNode> repeated_; // later nodes whose id an earlier node already has
    // In the pre-order of their nodes. Chunks are held by pointer and live until they leave
    // the scene; the vector itself grows and shrinks, so it is walked by index or iterated
    // only where nothing inserts into it or erases from it.
    std::vector<MapChunk*> chunks_;
    std::set<Uuid> painted_;
    std::set<Uuid> mayEdit_; // selected since the last update: the only fields that can edit
    QGraphicsScene* scene_ = nullptr; // the scene the items are in
    bool duplicates_ = false;         // an id appeared twice: only a whole drawing shows both

    // What the drawing shows: the forest (sharing its lists with the open map), the mode and
    // the context it was drawn in. Unknown after `update`, which is given a layout alone.
    std::optional<Forest> shown_;
    bool outline_ = false;
    bool editable_ = true;
    std::optional<Uuid> dictating_;
    // Texts typed into fields since the drawing, not yet in `shown_`.
    std::vector<std::pair<Uuid, std::string>> retyped_;
    std::vector<std::size_t> depths_; // visible nodes at each depth
    double width_ = 0;
    double height_ = 0;
};

} // namespace pondril
