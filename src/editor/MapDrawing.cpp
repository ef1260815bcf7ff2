// Drawing the open map on the canvas, the selection's look, and focusing a node.
#include "editor/App.hpp"

#include "editor/DrawnMap.hpp"
#include "editor/MapLayout.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "materials/NodeDetailButton.hpp"

namespace pondril {

// Yields null when the scene is not a SelectionCanvas, so callers such as connectCanvasCallbacks
// must check the result before using it.
SelectionCanvas* App::selectionCanvas() const {
    return qobject_cast<SelectionCanvas*>(canvas);
}

// Every callback holds a QPointer to the app rather than a raw pointer, so a field or button that
// fires after the app is gone does nothing. One delegate is made per call and shared by every
// field of that drawing.
DrawingContext App::drawingContext() {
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
        // When the app is gone this reports the command as not handled.
        return self && self->controlTextViewDoCommand(field, command);
    };

    DrawingContext context;
    // Nodes are editable only while deletedPath is unset.
    context.editable = !deletedPath;
    context.dictating = dictationNode();
    context.tint = green;
    context.wire = [self, delegate](const Uuid& id, DrawnNode& items) {
        items.field->delegate = delegate;
        // Selection is set before highlight, or deleteNode below, so that the action falls on this
        // node and not on whatever was selected before.
        items.field->onSelect = [self, id] {
            if (!self)
                return;
            self->selected = id;
            self->highlight();
        };
        items.field->onDelete = [self, id] {
            if (!self)
                return;
            self->selected = id;
            self->deleteNode();
        };
        items.field->onDrag = [self, id](const QPointF& windowPoint, bool finished) {
            if (self)
                self->dragNode(id, windowPoint, finished);
        };
        items.materials->callback = [self, id] {
            if (!self)
                return;
            self->selected = id;
            self->highlight();
            self->openMaterials(id);
        };
        items.microphone->callback = [self, id] {
            if (!self)
                return;
            self->selected = id;
            self->startVoice();
        };
    };

    return context;
}

// The order matters: the drawing is shown first, the document size is then taken from the finished
// drawing, and highlight runs last so the selection's look lands on what was just drawn.
void App::render() {
    commitComposition();
    drawing->show(*canvas, roots, outline, drawingContext());
    setDocumentSize(drawing->width(), drawing->height());
    highlight();
}

void App::setDocumentSize(double width, double height) {
    const QRectF document(0, 0, width, height);
    scroll->setSceneRect(document);
    // The scene's index is built anew over the scene's own rect whenever that changes, which
    // costs as much as the map has items: the rect only grows, to twice what the map needs,
    // rather than following every new node.
    const QRectF indexed = canvas->sceneRect();
    // For example, with the indexed rect at 1500×1000 and a new document of 1000×800, the height
    // is not held, so the rect becomes 2000×1600 united with the old one, giving 2000×1600.
    if (!indexed.contains(document))
        canvas->setSceneRect(QRectF(0, 0, width * 2, height * 2).united(indexed));
}

void App::highlight() {
    drawing->highlight(selectedIDs, green);
}

void App::focus() {
    // Does nothing when nothing is selected or when the selected node has no field in the current
    // drawing.
    if (!selected)
        return;
    auto found = fields.find(*selected);
    if (found == fields.end())
        return;
    NodeField* field = found->second;
    field->beginEditing(); // focuses it with the whole text selected
    // The 40-point margin on every side is already added to the rect, so ensureVisible is passed
    // zero margins.
    scroll->ensureVisible(field->frame().adjusted(-40, -40, 40, 40), 0, 0);
}

// The primary selection is the first hit in the order `fields` iterates. A rect that meets no
// field clears both the primary selection and the set.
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
