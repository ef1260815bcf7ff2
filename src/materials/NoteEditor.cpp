#include "materials/NoteEditor.hpp"

#include <QKeyEvent>
#include <QMimeData>

namespace pondril {

NoteEditor::NoteEditor(QWidget* parent) : QPlainTextEdit(parent) {
    // Shown, in the platform's placeholder colour, only while the text is empty.
    setPlaceholderText("把还没想完的，也写在这里…");
}

void NoteEditor::paste() {
    if (isReadOnly())
        return;
    if (imagePaste && imagePaste())
        return; // the image became an attachment; no text goes in
    if (!pasteboard) {
        QPlainTextEdit::paste();
        return;
    }
    const QMimeData* data = pasteboard();
    if (data && canInsertFromMimeData(data)) {
        insertFromMimeData(data);
        ensureCursorVisible();
    }
}

void NoteEditor::keyPressEvent(QKeyEvent* event) {
    // Control-C and Control-V work beside the ordinary copy and paste keys.
    const bool control = event->modifiers().testFlag(Qt::MetaModifier);
    if (control && event->key() == Qt::Key_C) {
        copy();
        return;
    }
    if ((control && event->key() == Qt::Key_V) || event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace pondril
