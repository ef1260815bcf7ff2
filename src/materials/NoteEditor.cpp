#include "materials/NoteEditor.hpp"

#include "platform/PastedText.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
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
    const QMimeData* data = pasteboardData();
    if (data && canInsertFromMimeData(data)) {
        insertFromMimeData(data);
        ensureCursorVisible();
    }
}

const QMimeData* NoteEditor::pasteboardData() const {
    return pasteboard ? pasteboard() : QGuiApplication::clipboard()->mimeData();
}

bool NoteEditor::canInsertFromMimeData(const QMimeData* source) const {
    return !pastedPlainText(source).isEmpty();
}

void NoteEditor::insertFromMimeData(const QMimeData* source) {
    const QString text = pastedPlainText(source);
    if (!text.isEmpty())
        insertPlainText(text);
}

QMimeData* NoteEditor::createMimeDataFromSelection() const {
    QString selected = textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, u'\n');
    return plainTextData(selected);
}

QMenu* NoteEditor::makeContextMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    for (QAction* action : menu->actions()) {
        if (action->objectName() != "edit-paste")
            continue;
        // The platform's own Paste inserts text only, and is off while the pasteboard holds
        // nothing but a picture.
        action->disconnect();
        onChosen(action, this, [this] { paste(); });
        const QMimeData* data = pasteboardData();
        action->setEnabled(!isReadOnly() && data &&
                           ((imagePaste && data->hasImage()) || canInsertFromMimeData(data)));
    }
    return menu;
}

void NoteEditor::contextMenuEvent(QContextMenuEvent* event) {
    contextMenu_.popUp(makeContextMenu(event->pos()), event->globalPos());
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
