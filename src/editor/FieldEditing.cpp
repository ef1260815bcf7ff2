// The node fields' text delegate: typing in a field writes straight into the open map.
#include "editor/App.hpp"

#include "editor/DrawnMap.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/Tree.hpp"

namespace pondril {

namespace {

std::optional<Uuid> idOf(const std::unordered_map<Uuid, NodeField*>& fields,
                         const NodeField& field) {
    // The field stands for its node only while it is the one drawn for it.
    auto found = fields.find(field.nodeID);
    if (found == fields.end() || found->second != &field)
        return std::nullopt;
    return found->first;
}

// The text the drawing last gave the node's field or took from it: what the field showed
// before its latest change. None when the node is not drawn.
const std::string* shownText(const DrawnMap* drawing, const Uuid& id) {
    if (!drawing)
        return nullptr;
    auto found = drawing->nodes().find(id);
    return found != drawing->nodes().end() ? &found->second.text : nullptr;
}

// Whether the map changed the node's text, or lost the node, since its field showed it (an
// undo, another record opened): what the field holds then is behind the map. An input method
// commits into such a field when the command's drawing begins, and its whole text must not
// put back the text the command took away. The drawing shows the map's text next.
bool behindTheMap(const Forest& roots, const DrawnMap* drawing, const Uuid& id) {
    const std::optional<Thought> node = thought(id, roots);
    if (!node)
        return true;
    const std::string* shown = shownText(drawing, id);
    return shown && node->text != *shown;
}

} // namespace

void App::controlTextDidBeginEditing(NodeField& field) {
    const std::optional<Uuid> id = idOf(fields, field);
    if (id && behindTheMap(roots, drawing.get(), *id))
        return; // its change is not taken, and takes no snapshot
    selected = id;
    // One snapshot for everything typed until editing of the field ends.
    checkpoint();
    highlight();
}

void App::controlTextDidChange(NodeField& field) {
    const std::optional<Uuid> id = idOf(fields, field);
    if (!id)
        return;
    const std::string text = field.stringValue().toStdString();
    const std::string* shown = shownText(drawing.get(), *id);
    bool changed = false;
    // No drawing per keystroke: the field already shows the text, and the layout does not
    // depend on it.
    mutate(roots, *id, [&](Thought& node) {
        // Only a text other than the stored one is a change, and only in a field that showed
        // the stored text until now.
        if (node.text == text || (shown && node.text != *shown))
            return;
        node.text = text;
        changed = true;
    });
    if (!changed)
        return;
    if (drawing)
        drawing->noteTyped(*id, text);
    scheduleSave();
    respondMascot();
}

bool App::controlTextViewDoCommand(NodeField&, EditorCommand command) {
    // What is being composed belongs to the text before the command changes the map.
    commitComposition();
    switch (command) {
    case EditorCommand::InsertNewline:
        addSibling();
        break;
    case EditorCommand::InsertBacktab:
        promote();
        break;
    case EditorCommand::InsertTab:
        addChild();
        break;
    }
    return true;
}

NodeField* App::focusField(const Uuid& id) {
    auto found = fields.find(id);
    if (found == fields.end())
        return nullptr;
    NodeField* field = found->second;
    scroll->setFocus(Qt::OtherFocusReason);
    field->setFocus(Qt::OtherFocusReason);
    return field;
}

} // namespace pondril
