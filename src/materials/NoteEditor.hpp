#pragma once

#include "platform/PopupMenu.hpp"

#include <QPlainTextEdit>

#include <functional>

class QMenu;
class QMimeData;

namespace pondril {

// The plain-text note editor of the materials panel. A paste offers the pasteboard's image
// first (it becomes an attachment) and pastes text only when there is none. Pasted and dropped
// text goes in as plain text, line breaks kept; copied text is offered as plain text only.
class NoteEditor final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NoteEditor(QWidget* parent = nullptr);

    // Turns the pasteboard's image into an attachment; true when it did.
    std::function<bool()> imagePaste;
    // Where pasted text comes from; unset: the system clipboard.
    std::function<const QMimeData*()> pasteboard;

    // Space between the box's outer edge and the text: the inset, and along the lines the
    // padding of 5 that the platform's text containers add at either end. The box's border
    // (its frame width, so set the style first) lies within the inset.
    static constexpr int linePadding = 5;
    void setTextInset(int horizontal, int vertical) {
        const int side = horizontal + linePadding - frameWidth();
        const int top = vertical - frameWidth();
        setViewportMargins(side, top, side, top);
    }

    // The image-first paste.
    void paste();
    // The platform's edit menu for a right click at `position`, its Paste doing the image-first
    // paste and enabled while the pasteboard holds an image or text.
    QMenu* makeContextMenu(const QPoint& position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const QMimeData* pasteboardData() const;

    PopupMenuHolder contextMenu_;
};

} // namespace pondril
