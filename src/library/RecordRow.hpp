#pragma once

#include "model/Uuid.hpp"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <filesystem>
#include <optional>

class QLabel;

namespace pondril {

// The button of one sidebar row: a borderless, left-aligned title cut off at its tail, in its
// tint, over an optional rounded background. Its text is a title with every "&" doubled
// (`plainTitle`), drawn as typed. A right press shows its own menu, if it has one, and goes no
// further.
class RecordButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    QColor tint = QColor::fromRgbF(0, 0, 0, 0.85f);
    std::optional<QColor> background;
    int cornerRadius = 0;
    // The record list keeps a row over refreshes: the record it stands for and the row's
    // caption beneath it.
    std::optional<Uuid> record;
    QPointer<QLabel> caption;
    // Owned by the button once set.
    void setRowMenu(QMenu* menu);
    QMenu* rowMenu() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<QMenu> menu_;
};

// The button of one row of the bin, which knows its bin file.
class DeletedRecordButton : public RecordButton {
    Q_OBJECT
public:
    using RecordButton::RecordButton;

    std::optional<std::filesystem::path> path;
};

// A caption or header of the sidebar list: a plain label in the secondary label colour.
QLabel* sidebarLabel(QWidget* list, const QString& text, const QFont& font, const QRect& frame);

} // namespace pondril
