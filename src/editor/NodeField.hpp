#pragma once

#include "editor/MapItems.hpp"

#include "editor/Appearance.hpp"
#include "model/Uuid.hpp"

#include <QColor>
#include <QFont>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace pondril {

class FieldEditor;
class NodeField;
class SelectionCanvas;

// The editor commands a node field's text editor hands to the text delegate.
enum class EditorCommand {
    InsertNewline, // Return (or Enter)
    InsertTab,     // Tab
    InsertBacktab, // Shift-Tab
};

// The text delegate of the node fields; every field of one drawing shares one. Each hook is
// given the field concerned, which the delegate finds in `App.fields` by identity.
struct NodeFieldDelegate {
    // Editing began: called once per editing session, just before the first change of the
    // text reaches `didChange` (so merely opening the editor reports nothing).
    std::function<void(NodeField&)> didBeginEditing;
    // The text changed; `stringValue()` already holds the new text.
    std::function<void(NodeField&)> didChange;
    // Return, Tab or Shift-Tab inside the editor. True: handled, the key goes no further.
    // False (or no hook): the editor ends editing; it never inserts a line break or a tab.
    std::function<bool(NodeField&, EditorCommand)> doCommand;
};

// The text field that shows one node on the map canvas. It paints its own background, border,
// placeholder and text, and makes a text editor (`FieldEditor`, a QGraphicsTextItem child)
// only while its text is edited.
//
// Focus states, as the keyboard handling tells them apart:
// - focused: the field is the scene's focus item (a single press, or `setFocus()`);
// - editing: `editor()` exists and is the scene's focus item (`isEditing()`); a double click,
//   `beginEditing()` or `App::focus()` gets there. Editing ends when the editor loses the
//   focus (not when only the window is deactivated), by `endEditing()`, or when the next
//   drawing of the map replaces the field.
//
// Mouse: a press selects (`onSelect`) and focuses; a move beyond 5 points from the press
// becomes a drag reported through `onDrag` with the pointer in window coordinates; a double
// click edits at the click point. While the text is edited the whole card is its field: a
// press, drag or double click anywhere on it acts as on the text, at the nearest position
// along the line, Shift extending the selection. A press with Space held, and every drag and
// release while the canvas pans, belong to the canvas. Keys: Delete (Backspace) or Forward Delete
// on the focused field call `onDelete`; other keys are left to the scene and the view.
class NodeField final : public QGraphicsItem {
public:
    explicit NodeField(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~NodeField() override;

    std::function<void()> onSelect;
    std::function<void()> onDelete;
    std::function<void(const QPointF& windowPoint, bool finished)> onDrag;
    std::shared_ptr<const NodeFieldDelegate> delegate;

    // The node shown, so that typing finds its node without searching every field.
    Uuid nodeID;

    // In scene coordinates.
    QRectF frame() const { return QRectF(scenePos(), size_); }

    // The text; while editing, the editor's current text.
    QString stringValue() const;
    void setStringValue(const QString& text);
    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& text);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    QFont font() const { return font_ ? *font_ : QFont(); }
    void setFont(const QFont& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);

    // The box's look; the corner radius is 7.
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);

    // Opens the editor and gives it the focus: the cursor at `point` (field coordinates), or
    // the whole text selected when no point is given. A field that is not editable opens a
    // read-only editor in which text can be selected and copied.
    void beginEditing(std::optional<QPointF> point = std::nullopt);
    // Keeps the editor's text and closes it.
    void endEditing();
    FieldEditor* editor() const { return editor_; }
    bool isEditing() const;
    // Scrolls the editor's line sideways so that its cursor lies inside the box.
    void keepCursorVisible();

    int type() const override { return map_item::NodeFieldType; }
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;

protected:
    bool sceneEvent(QEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class FieldEditor;
    void press(QGraphicsSceneMouseEvent* event, int clickCount);
    SelectionCanvas* canvas() const;
    void focusEditor();
    QPointF textOrigin(qreal textHeight) const;
    void editorChanged();
    bool editorCommand(EditorCommand command);

    QSizeF size_;
    QString text_;
    QString placeholder_;
    std::optional<QFont> font_; // unset until given: a default QFont is costly to make
    QColor textColor_;
    QColor background_;
    QColor borderColor_;
    qreal borderWidth_ = 0;
    bool editable_ = true;
    // The text or the placeholder, laid out when first painted (most fields of a big map
    // never are), in lines as far apart as the export's.
    TextLines shown_;
    bool shownReady_ = false;
    FieldEditor* editor_ = nullptr;
    QGraphicsItem* editorClip_ = nullptr; // the text area the editor shows through
    QString editorLine_;                  // the editor's text as last seen: `text_` on one line
    qreal editorScroll_ = 0;              // how far the editor's line is scrolled to the left
    bool changedInSession_ = false;
    QPointF dragStart_;
    bool draggingNode_ = false;
    bool editingPress_ = false; // the press opened the editor: its drags are not moves
};

} // namespace pondril
