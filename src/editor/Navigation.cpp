// Zooming the map and fitting it into the window.
#include "editor/App.hpp"

#include "editor/DrawnMap.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/WindowViews.hpp"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLabel>
#include <QMainWindow>

#include <algorithm>

namespace pondril {

namespace {
constexpr double zoomStep = 1.2;
// Blank canvas added around the nodes when fitting, left and right and then top and bottom.
constexpr double fitMarginX = 50;
constexpr double fitMarginY = 60;
} // namespace

// The middle of the visible area stays in the middle of the view. The label shows the
// magnification after the view has clamped it to 0.1–3.0, not the value asked for.
void App::setZoom(double magnification) {
    QRectF visible = scroll->visibleRect();
    scroll->setMagnification(magnification, visible.center());
    // Cut towards zero: 1.728 reads 172%.
    zoomLabel->setText(QString::number(static_cast<int>(scroll->magnification() * 100)) + "%");
}

void App::increaseZoom() {
    setZoom(scroll->magnification() * zoomStep);
}

void App::decreaseZoom() {
    setZoom(scroll->magnification() / zoomStep);
}

void App::resetZoom() {
    setZoom(1);
}

void App::clearFirstResponder() {
    canvas->setFocusItem(nullptr);
    // An editor keeps the focus through a deactivated window; end it here as well.
    drawing->endEditors();
    if (window)
        if (QWidget* focused = window->focusWidget())
            focused->clearFocus();
}

// Editing ends and pending layout requests are flushed first, so the field frames measured below
// are current.
void App::fitMap() {
    clearFirstResponder();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (auto* content = qobject_cast<ContentView*>(contentView.data()))
        content->layoutViews();
    if (fields.empty())
        return;
    QRectF nodes;
    for (const auto& [id, field] : fields)
        nodes = nodes.isNull() ? field->frame() : nodes.united(field->frame());
    nodes.adjust(-fitMarginX, -fitMarginY, fitMarginX, fitMarginY);
    QSizeF area = scroll->viewport()->size();
    // The largest scale that fits both sides, never above 100%. Example: padded nodes 2100 by 620
    // in a 1050 by 800 viewport give min(1, 0.5, 1.29) = 0.5.
    double scale = std::min({1.0, area.width() / nodes.width(), area.height() / nodes.height()});
    setZoom(scale);
    // Read after the zoom, so the visible size is in canvas units at the new scale; the nodes'
    // centre then lands in the view's middle.
    QRectF bounds = scroll->visibleRect();
    scroll->scrollToOrigin(
        QPointF(nodes.center().x() - bounds.width() / 2, nodes.center().y() - bounds.height() / 2));
}

} // namespace pondril
