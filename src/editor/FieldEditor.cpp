#include "editor/FieldEditor.hpp"

#include "editor/NodeField.hpp"

#include <QFocusEvent>
#include <QKeyEvent>

#include <optional>

namespace pondril {

FieldEditor::FieldEditor(NodeField* field) : QGraphicsTextItem(field), field_(field) {}

bool FieldEditor::sceneEvent(QEvent* event) {
    // Tab reaches the text control before keyPressEvent, so all three keys are taken here.
    if (event->type() == QEvent::KeyPress && field_) {
        auto* key = static_cast<QKeyEvent*>(event);
        std::optional<EditorCommand> command;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = EditorCommand::InsertNewline;
            break;
        case Qt::Key_Tab:
            command = key->modifiers() & Qt::ShiftModifier ? EditorCommand::InsertBacktab
                                                           : EditorCommand::InsertTab;
            break;
        case Qt::Key_Backtab:
            command = EditorCommand::InsertBacktab;
            break;
        default:
            break;
        }
        if (command) {
            key->accept();
            field_->editorCommand(*command);
            return true;
        }
    }
    return QGraphicsTextItem::sceneEvent(event);
}

void FieldEditor::focusOutEvent(QFocusEvent* event) {
    QGraphicsTextItem::focusOutEvent(event);
    // Another window or a popup taking the keyboard does not end editing; the focus comes
    // back here with it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (field_)
        field_->endEditing();
}

} // namespace pondril
