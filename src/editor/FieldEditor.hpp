#pragma once

#include <QGraphicsTextItem>

namespace pondril {

class NodeField;

// The text editor of a node field while its text is edited. Return, Tab and Shift-Tab become
// editor commands for the field's delegate instead of characters.
class FieldEditor final : public QGraphicsTextItem {
    Q_OBJECT
public:
    explicit FieldEditor(NodeField* field);

    NodeField* field() const { return field_; }
    // Cuts the tie to the field, which is ending editing or going away.
    void detach() { field_ = nullptr; }

protected:
    bool sceneEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    NodeField* field_;
};

} // namespace pondril
