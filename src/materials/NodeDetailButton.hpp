#pragma once

#include "editor/MapItems.hpp"

#include <QColor>
#include <QFont>
#include <QStaticText>

#include <functional>
#include <memory>
#include <optional>

namespace pondril {

// The small borderless button under a node: its materials button or its microphone. It only
// carries the work to do, so each one holds its own node id without an object per node.
// A click (press and release on the button) calls `invoke`.
class NodeDetailButton final : public QGraphicsItem {
public:
    explicit NodeDetailButton(const QRectF& frame, QGraphicsItem* parent = nullptr);

    std::function<void()> callback;
    // Calls `callback` when one is set.
    void invoke();

    // In scene coordinates.
    QRectF frame() const { return QRectF(scenePos(), size_); }
    QString title() const { return title_; }
    void setTitle(const QString& title);
    void setFont(const QFont& font);
    // Text and image colour.
    QColor contentTint() const { return tint_; }
    void setContentTint(const QColor& tint);
    // A symbol image by name ("mic", "stop.circle.fill"), drawn in the tint colour.
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& name);
    QString accessibilityDescription() const { return accessibilityDescription_; }
    void setAccessibilityDescription(const QString& text) { accessibilityDescription_ = text; }

    int type() const override { return map_item::DetailButtonType; }
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QSizeF size_;
    QString title_;
    std::unique_ptr<QStaticText> shownTitle_; // laid out when first painted
    std::optional<QFont> font_;               // unset until given: a default QFont is costly
    QColor tint_;
    QString symbol_;
    QString accessibilityDescription_;
    bool pressed_ = false;
    bool prepared_ = false;
};

} // namespace pondril
