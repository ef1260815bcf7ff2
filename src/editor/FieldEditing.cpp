// The node fields' text delegate: typing in a field writes straight into the open map.
#include "editor/App.hpp"

#include "editor/DrawnMap.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"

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

} // namespace

void App::controlTextDidBeginEditing(NodeField& field) {
    selected = idOf(fields, field);
    // One snapshot for everything typed until editing of the field ends.
    checkpoint();
    highlight();
}

void App::controlTextDidChange(NodeField& field) {
    const std::optional<Uuid> id = idOf(fields, field);
    if (!id)
        return;
    const std::string text = field.stringValue().toStdString();
    // No drawing per keystroke: the field already shows the text, and the layout does not
    // depend on it.
    mutate(roots, *id, [&](Thought& node) { node.text = text; });
    if (drawing)
        drawing->noteTyped(*id, text);
    scheduleSave();
    respondMascot();
}

bool App::controlTextViewDoCommand(NodeField&, EditorCommand command) {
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
