#include "editor/NodeField.hpp"

#include "editor/Appearance.hpp"
#include "editor/FieldEditor.hpp"
#include "editor/FieldText.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/SelectionCanvas.hpp"
#include "editor/SmallText.hpp"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace pondril {

namespace {
constexpr qreal textInset = 6; // left and right of the text
constexpr qreal cornerRadius = 7;
constexpr qreal dragThreshold = 5; // points the pointer may wander before a press becomes a move

// The field's text area: the editor's line is drawn, and takes the pointer, only inside it.
class EditorClip final : public QGraphicsItem {
public:
    EditorClip(const QRectF& area, QGraphicsItem* field) : QGraphicsItem(field), area_(area) {
        setFlags(ItemClipsChildrenToShape | ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    QRectF boundingRect() const override { return area_; }
    int type() const override { return map_item::EditorClipType; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QRectF area_;
};

} // namespace

NodeField::NodeField(const QRectF& frame, QGraphicsItem* parent)
    : QGraphicsItem(parent), size_(frame.size()) {
    setPos(frame.topLeft());
    setFlag(ItemIsFocusable);
    setAcceptedMouseButtons(Qt::LeftButton);
}

NodeField::~NodeField() {
    // The editor goes with this item; it must not report back to a field being destroyed.
    if (editor_)
        editor_->detach();
}

QString NodeField::stringValue() const {
    return text_;
}

void NodeField::setStringValue(const QString& text) {
    text_ = text;
    shownReady_ = false;
    if (editor_) {
        QSignalBlocker quiet(editor_->document());
        editorLine_ = shownLine(text);
        editor_->setPlainText(editorLine_);
        keepCursorVisible();
    }
    update();
}

void NodeField::setPlaceholder(const QString& text) {
    placeholder_ = text;
    shownReady_ = false;
    update();
}

void NodeField::setFont(const QFont& font) {
    font_ = font;
    shownReady_ = false;
    if (editor_)
        editor_->setFont(font);
    update();
}

void NodeField::setTextColor(const QColor& color) {
    textColor_ = color;
    if (editor_)
        editor_->setDefaultTextColor(color);
    update();
}

void NodeField::setBackgroundColor(const QColor& color) {
    if (color == background_)
        return;
    background_ = color;
    update();
}

void NodeField::setBorderWidth(qreal width) {
    if (width == borderWidth_)
        return;
    borderWidth_ = width;
    update();
}

void NodeField::setBorderColor(const QColor& color) {
    if (color == borderColor_)
        return;
    borderColor_ = color;
    update();
}

SelectionCanvas* NodeField::canvas() const {
    return qobject_cast<SelectionCanvas*>(scene());
}

QPointF NodeField::textOrigin(qreal textHeight) const {
    return QPointF(textInset, std::max<qreal>(2, (size_.height() - textHeight) / 2));
}

bool NodeField::isEditing() const {
    return editor_ && scene() && scene()->focusItem() == editor_;
}

void NodeField::beginEditing(std::optional<QPointF> point) {
    if (!editor_) {
        if (!editorClip_)
            editorClip_ = new EditorClip(
                QRectF(QPointF(), size_).adjusted(textInset / 2, 2, -textInset / 2, -2), this);
        editorClip_->show();
        editor_ = new FieldEditor(this, editorClip_);
        editor_->document()->setDocumentMargin(0);
        // One line that never wraps; it scrolls sideways inside the box instead.
        QTextOption line = editor_->document()->defaultTextOption();
        line.setWrapMode(QTextOption::NoWrap);
        editor_->document()->setDefaultTextOption(line);
        editor_->setTextWidth(-1);
        editor_->setFont(font());
        editor_->setDefaultTextColor(textColor_);
        editorLine_ = shownLine(text_);
        editor_->setPlainText(editorLine_);
        editor_->setTextInteractionFlags(editable_ ? Qt::TextEditorInteraction
                                                   : Qt::TextSelectableByMouse |
                                                         Qt::TextSelectableByKeyboard);
        editorScroll_ = 0;
        editor_->setPos(textOrigin(editor_->boundingRect().height()));
        changedInSession_ = false;
        QObject::connect(editor_->document(), &QTextDocument::contentsChanged, editor_,
                         [this] { editorChanged(); });
        // Focusing the field, as a press on it does, now focuses its editor.
        setFocusProxy(editor_);
        update();
    }
    QTextCursor cursor(editor_->document());
    if (point)
        cursor.setPosition(editor_->positionAt(mapToScene(*point)));
    else
        cursor.select(QTextCursor::Document);
    editor_->setTextCursor(cursor);
    keepCursorVisible();
    focusEditor();
}

void NodeField::focusEditor() {
    if (SelectionCanvas* c = canvas())
        if (MapScrollView* view = c->scrollView())
            view->setFocus(Qt::OtherFocusReason);
    editor_->setFocus(Qt::OtherFocusReason);
}

void NodeField::keepCursorVisible() {
    if (!editor_)
        return;
    const qreal visible = size_.width() - 2 * textInset;
    // Asked first: it finishes laying out the line, which a change has just made stale.
    const qreal lineWidth = editor_->document()->idealWidth();
    const QTextCursor cursor = editor_->textCursor();
    qreal x = 0;
    if (QTextLayout* layout = cursor.block().layout()) {
        const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
        if (line.isValid())
            x = layout->position().x() + line.cursorToX(cursor.positionInBlock());
    }
    qreal scroll = editorScroll_;
    if (x - scroll > visible)
        scroll = x - visible;
    if (x < scroll)
        scroll = x;
    // No blank space at the end while the line could fill the box.
    scroll = std::clamp(scroll, qreal(0), std::max<qreal>(0, lineWidth - visible));
    editorScroll_ = scroll;
    editor_->setX(textInset - scroll);
}

void NodeField::endEditing() {
    if (!editor_)
        return;
    FieldEditor* editor = std::exchange(editor_, nullptr);
    setFocusProxy(nullptr);
    shownReady_ = false;
    editor->detach();
    editor->hide();
    editor->deleteLater();
    if (editorClip_)
        editorClip_->hide();
    update();
}

void NodeField::editorChanged() {
    if (!editor_)
        return;
    const QString now = editor_->toPlainText();
    if (now == editorLine_)
        return; // a change of formatting only
    // Line breaks the stored text holds outside the edited part stay.
    const bool wasEmpty = text_.isEmpty();
    text_ = editedText(text_, editorLine_, now);
    editorLine_ = now;
    shownReady_ = false;
    if (wasEmpty != text_.isEmpty())
        update(); // the placeholder behind the editor comes or goes
    // Held in locals: a delegate may redraw the map, which takes this item out of the scene
    // (the scope keeps it alive until control is back in the event loop).
    std::shared_ptr<const NodeFieldDelegate> hooks = delegate;
    ItemHandlerScope scope(this);
    if (!changedInSession_) {
        changedInSession_ = true;
        if (hooks && hooks->didBeginEditing)
            hooks->didBeginEditing(*this);
    }
    if (hooks && hooks->didChange)
        hooks->didChange(*this);
}

bool NodeField::editorCommand(EditorCommand command) {
    std::shared_ptr<const NodeFieldDelegate> hooks = delegate;
    ItemHandlerScope scope(this);
    if (hooks && hooks->doCommand && hooks->doCommand(*this, command))
        return true;
    endEditing();
    setFocus(Qt::OtherFocusReason);
    return false;
}

void NodeField::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    QRectF box(QPointF(), size_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background_);
    painter->drawRoundedRect(box, cornerRadius, cornerRadius);
    if (borderWidth_ > 0) {
        // Drawn inside the box, as a layer border is.
        qreal half = borderWidth_ / 2;
        painter->setPen(QPen(borderColor_, borderWidth_));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(half, half, -half, -half), cornerRadius - half,
                                 cornerRadius - half);
    }
    bool placeholder = text_.isEmpty();
    if (editor_ && editor_->isVisible() && (!placeholder || editor_->isComposing()))
        return; // the editor draws the text; an empty one still shows the placeholder, unless
                // an input method composes in it
    if (placeholder && placeholder_.isEmpty())
        return;
    if (!shownReady_) {
        shown_ =
            textLines(placeholder ? placeholder_ : text_, font(), size_.width() - 2 * textInset);
        shownReady_ = true;
    }
    const QColor color = placeholder ? placeholderColor() : textColor_;
    const QSizeF textSize = shown_.size;
    bool overflows = textSize.height() > size_.height() - 4 ||
                     textSize.width() > size_.width() - 2 * textInset + 0.5;
    if (overflows) {
        painter->save();
        painter->setClipRect(box.adjusted(textInset / 2, 2, -textInset / 2, -2));
    }
    const QPointF origin = textOrigin(textSize.height());
    const qreal size = font_ ? glyphSize(*font_) : glyphSize(QFont());
    if (glyphsReadable(size, option->levelOfDetailFromTransform(painter->worldTransform()))) {
        painter->setPen(color);
        shown_.draw(*painter, origin);
    } else {
        drawLineBars(*painter, shown_.lines, origin, size, color);
    }
    if (overflows)
        painter->restore();
}

bool NodeField::sceneEvent(QEvent* event) {
    // Tab is a key like any other here, not a move to the next item.
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QGraphicsItem::sceneEvent(event);
}

void NodeField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        event->accept();
        ItemHandlerScope scope(this);
        if (auto deleteNode = onDelete)
            deleteNode();
        return;
    }
    event->ignore();
}

void NodeField::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    press(event, 1);
}

void NodeField::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    press(event, 2);
}

void NodeField::press(QGraphicsSceneMouseEvent* event, int clickCount) {
    ItemHandlerScope scope(this);
    SelectionCanvas* c = canvas();
    if (c && c->spaceHeld) {
        // A Space-drag that starts on a node pans; the node is not selected.
        c->canvasPress(event);
        return;
    }
    dragStart_ = c ? c->windowPoint(event) : event->scenePos();
    draggingNode_ = false;
    editingPress_ = false;
    if (editor_) {
        // The field being edited: the press belongs to its text, margins included, as it would
        // had it landed on the text (a Shift-click extends the selection, a double click
        // selects a word).
        editingPress_ = true;
        editor_->cardMouseEvent(event);
        event->accept();
        focusEditor();
        return;
    }
    if (auto select = onSelect)
        select();
    if (clickCount >= 2) {
        editingPress_ = true;
        beginEditing(event->pos());
        return;
    }
    if (c)
        if (MapScrollView* view = c->scrollView())
            view->setFocus(Qt::MouseFocusReason);
    setFocus(Qt::MouseFocusReason);
}

void NodeField::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    ItemHandlerScope scope(this);
    SelectionCanvas* c = canvas();
    if (c && c->isPanning) {
        c->canvasDrag(event);
        return;
    }
    if (editingPress_) {
        // Selects text, never moves the node.
        if (editor_)
            editor_->cardMouseEvent(event);
        return;
    }
    QPointF p = c ? c->windowPoint(event) : event->scenePos();
    QPointF moved = p - dragStart_;
    if (std::hypot(moved.x(), moved.y()) <= dragThreshold)
        return;
    draggingNode_ = true;
    if (auto drag = onDrag)
        drag(p, false);
}

void NodeField::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    ItemHandlerScope scope(this);
    SelectionCanvas* c = canvas();
    if (c && c->isPanning) {
        c->canvasRelease(event);
        return;
    }
    if (editingPress_ && editor_)
        editor_->cardMouseEvent(event);
    bool wasDragging = draggingNode_;
    draggingNode_ = false;
    editingPress_ = false;
    if (wasDragging)
        if (auto drag = onDrag)
            drag(c ? c->windowPoint(event) : event->scenePos(), true);
}

} // namespace pondril
