// Drawing the open map on the canvas, the selection's look, and focusing a node.
#include "editor/App.hpp"

#include "editor/Appearance.hpp"
#include "editor/BadgeItem.hpp"
#include "editor/ConnectorItem.hpp"
#include "editor/MapChunk.hpp"
#include "editor/MapLayout.hpp"
#include "editor/MapScrollView.hpp"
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

void paintSelection(NodeField* field, bool selected, const QColor& green) {
    static const QColor selectedBackground = QColor::fromRgbF(0.8f, 0.91f, 0.85f, 1.0f);
    static const QColor plainBackground = calibratedWhite(0.96f);
    field->setBorderWidth(selected ? 2 : 0);
    field->setBorderColor(green);
    field->setBackgroundColor(selected ? selectedBackground : plainBackground);
}

} // namespace

SelectionCanvas* App::selectionCanvas() const {
    return qobject_cast<SelectionCanvas*>(canvas);
}

void App::render() {
    SelectionCanvas* map = selectionCanvas();
    if (map)
        map->removeContent();
    else
        canvas->clear();
    fields.clear();

    MapLayout layout = layoutMap(roots, outline);
    fields.reserve(layout.nodes.size());
    const NodeLook& shared = look();
    const QPointer<App> self(this);
    auto delegate = std::make_shared<NodeFieldDelegate>();
    delegate->didBeginEditing = [self](NodeField& field) {
        if (self)
            self->controlTextDidBeginEditing(field);
    };
    delegate->didChange = [self](NodeField& field) {
        if (self)
            self->controlTextDidChange(field);
    };
    delegate->doCommand = [self](NodeField& field, EditorCommand command) {
        return self && self->controlTextViewDoCommand(field, command);
    };
    const bool editable = !deletedPath;
    const std::optional<Uuid> dictating = dictationNode();

    MapChunk* chunk = nullptr;
    auto flush = [&] {
        if (!chunk)
            return;
        if (map)
            map->addContent(chunk);
        else
            canvas->addItem(chunk);
        chunk = nullptr;
    };
    for (const PlacedNode& placed : layout.nodes) {
        if (!chunk || chunk->nodes == MapChunk::capacity) {
            flush();
            chunk = new MapChunk;
        }
        ++chunk->nodes;
        const Thought& node = *placed.node;
        const Uuid id = node.id;

        if (placed.connector) {
            const MapCurve& c = *placed.connector;
            auto* connector = new ConnectorItem(toQt(c.start), toQt(c.control1), toQt(c.control2),
                                                toQt(c.end), chunk);
            chunk->include(connector->boundingRect());
        }

        auto* field = new NodeField(toQt(placed.box), chunk);
        field->setEditable(editable);
        field->setStringValue(QString::fromStdString(node.text));
        field->setPlaceholder(shared.placeholder);
        field->setFont(placed.depth == 0 ? shared.rootFont : shared.nodeFont);
        field->setTextColor(labelColor());
        field->delegate = delegate;
        field->onSelect = [self, id] {
            if (!self)
                return;
            self->selected = id;
            self->highlight();
        };
        field->onDelete = [self, id] {
            if (!self)
                return;
            self->selected = id;
            self->deleteNode();
        };
        field->onDrag = [self, id](const QPointF& windowPoint, bool finished) {
            if (self)
                self->dragNode(id, windowPoint, finished);
        };
        // The look highlight() gives it, set while the item is outside the scene and cheap to
        // change; the highlight() at the end then finds nothing to repaint.
        paintSelection(field, selectedIDs.count(id) > 0, green);
        // A node that repeats an earlier node's id is shown but not edited: every edit reaches
        // the first node with the id, so typing here would overwrite that one.
        if (!fields.try_emplace(id, field).second)
            field->setEditable(false);
        chunk->include(field->frame().adjusted(-1, -1, 1, 1));

        auto* materials = new NodeDetailButton(toQt(placed.materialsButton()), chunk);
        std::string title = materialsTitle(node);
        materials->setTitle(title == "▸ 资料" ? shared.noMaterials : QString::fromStdString(title));
        materials->setFont(shared.buttonFont);
        materials->setContentTint(green);
        materials->callback = [self, id] {
            if (!self)
                return;
            self->selected = id;
            self->highlight();
            self->openMaterials(id);
        };
        chunk->include(materials->frame());

        const bool here = dictating && *dictating == id;
        auto* microphone = new NodeDetailButton(toQt(placed.microphoneButton()), chunk);
        microphone->setSymbol(here ? shared.stop : shared.mic);
        microphone->setAccessibilityDescription(shared.voiceDescription);
        microphone->setContentTint(here ? systemRed() : green);
        microphone->setToolTip(shared.voiceTip);
        microphone->callback = [self, id] {
            if (!self)
                return;
            self->selected = id;
            self->startVoice();
        };
        chunk->include(microphone->frame());

        if (std::optional<Rect> badge = placed.badge()) {
            auto* item =
                new BadgeItem(toQt(*badge), QString::fromStdString(badgeText(node)), green, chunk);
            chunk->include(item->frame());
        }
    }
    flush();
    canvas->setSceneRect(0, 0, layout.width, layout.height);
    highlight();
}

void App::highlight() {
    for (auto& [id, field] : fields)
        paintSelection(field, selectedIDs.count(id) > 0, green);
}

void App::focus() {
    if (!selected)
        return;
    auto found = fields.find(*selected);
    if (found == fields.end())
        return;
    NodeField* field = found->second;
    field->beginEditing(); // focuses it with the whole text selected
    scroll->ensureVisible(field->frame().adjusted(-40, -40, 40, 40), 0, 0);
}

void App::selectNodesInRect(const QRectF& rect) {
    std::set<Uuid> ids;
    std::optional<Uuid> first;
    for (const auto& [id, field] : fields) {
        if (!field->frame().intersects(rect))
            continue;
        ids.insert(id);
        if (!first)
            first = id;
    }
    selected = first;
    selectedIDs = std::move(ids);
    highlight();
}

} // namespace pondril
