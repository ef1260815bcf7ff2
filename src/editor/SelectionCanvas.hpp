#pragma once

#include <QGraphicsScene>
#include <QRectF>

#include <functional>

namespace pondril {

// The map's document: the scene that holds the node fields, buttons and connectors, and
// turns presses on its blank area into the rubber-band selection and panning.
class SelectionCanvas : public QGraphicsScene {
    Q_OBJECT
public:
    explicit SelectionCanvas(QObject* parent = nullptr) : QGraphicsScene(parent) {}

    std::function<void()> onPanStart;
    std::function<void(const QRectF&)> onSelection;
};

} // namespace pondril
