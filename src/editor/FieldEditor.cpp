#include "editor/FieldEditor.hpp"

#include "editor/FieldText.hpp"
#include "editor/NodeField.hpp"
#include "platform/Graphemes.hpp"
#include "platform/PastedText.hpp"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pondril {

namespace {

// The text control sets the selection clipboard with rich data of its own; offer it as plain
// text, as every other copy from a field is.
void keepSelectionClipboardPlain() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !clipboard->ownsSelection())
        return;
    const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
    if (data && data->formats() != QStringList{"text/plain"})
        clipboard->setMimeData(plainTextData(data->text()), QClipboard::Selection);
}

QGraphicsSceneMouseEvent* pointerEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
        return static_cast<QGraphicsSceneMouseEvent*>(event);
    default:
        return nullptr;
    }
}

} // namespace

FieldEditor::FieldEditor(NodeField* field, QGraphicsItem* parent)
    : QGraphicsTextItem(parent), field_(field) {
    // The middle button pans the map over a field being edited too, and pastes nothing.
    setAcceptedMouseButtons(Qt::LeftButton);
    // The text control asks for its cursor to be shown after every key, and the item then
    // scrolls the views of the map. The field scrolls its own line instead, and the map stays
    // where it is: the requests go unheard. Asking for the document makes the control.
    document();
    for (QObject* child : children())
        if (child->metaObject()->indexOfSignal("visibilityRequest(QRectF)") >= 0)
            QObject::disconnect(child, SIGNAL(visibilityRequest(QRectF)), this, nullptr);
}

bool FieldEditor::isEditable() const {
    return textInteractionFlags() & Qt::TextEditable;
}

QPointF FieldEditor::onLine(QPointF scenePoint) const {
    // The text is one line: above or below it, the pointer acts where it is along the line.
    return QPointF(mapFromScene(scenePoint).x(), boundingRect().center().y());
}

int FieldEditor::positionAt(QPointF scenePoint) const {
    return std::max(0, document()->documentLayout()->hitTest(onLine(scenePoint), Qt::FuzzyHit));
}

void FieldEditor::cardMouseEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF pos = event->pos(); // in the field's coordinates, given back after
    sceneEvent(event);
    event->setPos(pos);
}

void FieldEditor::copy() {
    const QString selected = selectedPlainText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setMimeData(plainTextData(selected));
}

QString FieldEditor::selectedPlainText() const {
    QString selected = textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, u'\n');
    return selected;
}

void FieldEditor::cut() {
    if (!isEditable() || !textCursor().hasSelection())
        return;
    copy();
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void FieldEditor::paste() {
    if (!isEditable())
        return;
    const QString text = pastedLine(pastedPlainText(QGuiApplication::clipboard()->mimeData()));
    if (text.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
}

void FieldEditor::selectAll() {
    QTextCursor cursor = textCursor();
    cursor.select(QTextCursor::Document);
    setTextCursor(cursor);
}

bool FieldEditor::isComposing() const {
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

QVariant FieldEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    QVariant value = QGraphicsTextItem::inputMethodQuery(query);
    if (query != Qt::ImCursorRectangle || !scene() || scene()->views().isEmpty())
        return value;
    // Scaled down with the map, the caret gets narrower than a pixel, and an input method
    // given an empty rectangle opens its candidate window where it likes: the caret is at
    // least a pixel wide and a line of the text high where it is shown.
    const QTransform shown = sceneTransform() * scene()->views().front()->viewportTransform();
    const qreal scale = std::max<qreal>(std::hypot(shown.m11(), shown.m12()), 1e-3);
    QRectF caret = value.toRectF();
    caret.setWidth(std::max(caret.width(), 1 / scale));
    caret.setHeight(std::max(caret.height(), QFontMetricsF(font()).height()));
    return caret;
}

bool FieldEditor::deleteBackward() {
    QTextCursor cursor = textCursor();
    if (!isEditable() || cursor.hasSelection() || cursor.positionInBlock() == 0)
        return false;
    const QString line = cursor.block().text();
    const std::size_t start = backspaceStart(
        std::u16string_view(reinterpret_cast<const char16_t*>(line.utf16()), line.size()),
        cursor.positionInBlock());
    cursor.setPosition(cursor.block().position() + static_cast<int>(start),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextCursor(cursor);
    return true;
}

bool FieldEditor::keyCommand(QKeyEvent* key) {
    // The text control deletes a code point, which splits an emoji made of several.
    if (key->key() == Qt::Key_Backspace &&
        !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) && deleteBackward()) {
        key->accept();
        return true;
    }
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
    // The text control's own clipboard commands would move rich text.
    void (FieldEditor::*clipboardCommand)() = nullptr;
    if (key->matches(QKeySequence::Paste))
        clipboardCommand = &FieldEditor::paste;
    else if (key->matches(QKeySequence::Copy))
        clipboardCommand = &FieldEditor::copy;
    else if (key->matches(QKeySequence::Cut))
        clipboardCommand = &FieldEditor::cut;
    if (!clipboardCommand)
        return false;
    key->accept();
    (this->*clipboardCommand)();
    return true;
}

bool FieldEditor::dropPlainText(QEvent* event) {
    // The text control inserts what the drag offers; it is offered the plain line only.
    auto* drop = static_cast<QGraphicsSceneDragDropEvent*>(event);
    const QMimeData* offered = drop->mimeData();
    QMimeData plain;
    const QString text = pastedLine(pastedPlainText(offered));
    if (!text.isEmpty())
        plain.setText(text);
    drop->setMimeData(&plain);
    const bool handled = QGraphicsTextItem::sceneEvent(event);
    drop->setMimeData(offered);
    return handled;
}

bool FieldEditor::pressedOnSelection(QPointF point) const {
    // As the text control decides that a press may start a drag: on a glyph of the selection.
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return false;
    const QAbstractTextDocumentLayout* layout = document()->documentLayout();
    if (layout->hitTest(point, Qt::ExactHit) == -1)
        return false;
    const int position = layout->hitTest(point, Qt::FuzzyHit);
    return position >= cursor.selectionStart() && position <= cursor.selectionEnd();
}

void FieldEditor::dragSelection(QWidget* source) {
    // The text control's own drag would offer rich text; this one offers what a copy does.
    const QString text = selectedPlainText();
    if (!source || text.isEmpty())
        return;
    QTextCursor selection = textCursor();
    auto* drag = new QDrag(source);
    drag->setMimeData(plainTextData(text));
    QPointer<FieldEditor> self(this);
    const Qt::DropAction action = isEditable()
                                      ? drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction)
                                      : drag->exec(Qt::CopyAction, Qt::CopyAction);
    // Moved to another field of the program: the text leaves this one. A move within the map
    // was done by its drop, and a drop into another program takes a copy, so no text is lost.
    if (self && field_ && action == Qt::MoveAction && drag->target() && drag->target() != source) {
        selection.removeSelectedText();
        setTextCursor(selection);
    }
}

bool FieldEditor::sceneEvent(QEvent* event) {
    if (!field_)
        return QGraphicsTextItem::sceneEvent(event);
    if (QGraphicsSceneMouseEvent* mouse = pointerEvent(event))
        mouse->setPos(onLine(mouse->scenePos()));
    bool handled = false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // Tab reaches the text control before keyPressEvent, so the keys are taken here.
        handled = keyCommand(static_cast<QKeyEvent*>(event));
        if (handled)
            return true;
        handled = QGraphicsTextItem::sceneEvent(event);
        keepSelectionClipboardPlain();
        break;
    case QEvent::GraphicsSceneMousePress: {
        auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
        const bool onSelection = mouse->button() == Qt::LeftButton &&
                                 mouse->modifiers() != Qt::ShiftModifier &&
                                 pressedOnSelection(mouse->pos());
        const QTextCursor before = textCursor();
        handled = QGraphicsTextItem::sceneEvent(event);
        // The control leaves the selection alone exactly when the press may start a drag.
        dragStart_.reset();
        if (onSelection && textCursor() == before && textCursor().hasSelection())
            dragStart_ = mouse->pos();
        break;
    }
    case QEvent::GraphicsSceneMouseMove: {
        auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
        if (!dragStart_ || !(mouse->buttons() & Qt::LeftButton)) {
            handled = QGraphicsTextItem::sceneEvent(event);
            break;
        }
        // Until it starts, the control would ignore the move too.
        if ((mouse->pos() - *dragStart_).manhattanLength() > QApplication::startDragDistance()) {
            dragStart_.reset();
            dragSelection(mouse->widget());
        }
        return true;
    }
    case QEvent::GraphicsSceneMouseRelease:
        dragStart_.reset();
        handled = QGraphicsTextItem::sceneEvent(event);
        keepSelectionClipboardPlain();
        break;
    case QEvent::InputMethod:
        handled = QGraphicsTextItem::sceneEvent(event);
        // The placeholder behind an empty line goes while a composition shows.
        if (field_)
            field_->update();
        break;
    case QEvent::GraphicsSceneDragEnter:
    case QEvent::GraphicsSceneDragMove:
    case QEvent::GraphicsSceneDrop:
        handled = dropPlainText(event);
        break;
    default:
        handled = QGraphicsTextItem::sceneEvent(event);
        break;
    }
    // The cursor may have moved past the edge of the field: the line scrolls to it.
    if (field_)
        field_->keepCursorVisible();
    return handled;
}

void FieldEditor::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    event->accept();
    const bool selection = textCursor().hasSelection();
    const bool editable = isEditable();
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [&](const char* title, void (FieldEditor::*command)(), bool enabled) {
        QAction* action = menu->addAction(title);
        action->setEnabled(enabled);
        // Runs once the menu has closed and the keyboard is back here; not at all when the
        // editor is gone by then.
        connect(action, &QAction::triggered, this, command, Qt::QueuedConnection);
    };
    add("剪切", &FieldEditor::cut, editable && selection);
    add("复制", &FieldEditor::copy, selection);
    add("粘贴", &FieldEditor::paste,
        editable && !pastedPlainText(QGuiApplication::clipboard()->mimeData()).isEmpty());
    menu->addSeparator();
    add("全选", &FieldEditor::selectAll, !document()->isEmpty());
    menu->popup(event->screenPos());
}

void FieldEditor::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                        QWidget* widget) {
    // A text field draws no frame around its text when it has the keyboard.
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    QGraphicsTextItem::paint(painter, &plain, widget);
}

void FieldEditor::focusOutEvent(QFocusEvent* event) {
    QGraphicsTextItem::focusOutEvent(event);
    // Another window, a popup or the menu bar taking the keyboard does not end editing; the
    // focus comes back here with it, and the menu's text commands act here meanwhile.
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return;
    default:
        break;
    }
    if (field_)
        field_->endEditing();
}

} // namespace pondril
