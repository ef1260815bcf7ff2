#pragma once

#include <QGraphicsTextItem>

#include <optional>

class QGraphicsSceneMouseEvent;

namespace pondril {

class NodeField;

// The text editor of a node field while its text is edited: one line of plain text. Return,
// Tab and Shift-Tab become editor commands for the field's delegate instead of characters;
// pasted and dropped text goes in as plain text with its tabs and line breaks turned into
// spaces, and copied or dragged text is offered as plain text only. No focus frame is drawn,
// and the caret never scrolls the map: the field scrolls its own line instead. Backspace
// takes an emoji away whole.
class FieldEditor final : public QGraphicsTextItem {
    Q_OBJECT
public:
    // `parent` clips the editor to the field's text area; it belongs to `field`.
    FieldEditor(NodeField* field, QGraphicsItem* parent);

    NodeField* field() const { return field_; }
    // Cuts the tie to the field, which is ending editing or going away.
    void detach() { field_ = nullptr; }

    // A press, move, release or double click on the field's card outside the text: the card
    // is the field's frame, so the text takes it as its own, at the pointer's x.
    void cardMouseEvent(QGraphicsSceneMouseEvent* event);
    // The text position nearest to a point of the card, in scene coordinates.
    int positionAt(QPointF scenePoint) const;

    // An input method's composition shows in the line: text not yet committed.
    bool isComposing() const;

    // The caret as the input method is given it, for its candidate window.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    void cut();
    void copy();
    void paste();
    void selectAll();

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    bool sceneEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    bool isEditable() const;
    QPointF onLine(QPointF scenePoint) const;
    QString selectedPlainText() const;
    bool keyCommand(QKeyEvent* key);
    bool deleteBackward();
    bool dropPlainText(QEvent* event);
    bool pressedOnSelection(QPointF point) const;
    void dragSelection(QWidget* source);

    NodeField* field_;
    // Where a press on the selected text was: moving on from it drags the text.
    std::optional<QPointF> dragStart_;
};

} // namespace pondril
