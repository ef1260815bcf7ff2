#pragma once

#include "editor/App.hpp"

#include <QGraphicsScene>
#include <QPointF>
#include <QRectF>

#include <string>
#include <vector>

namespace pondril::test {

std::string describe(const QPointF& p);
std::string describe(const QRectF& r);

// One line per item of the map, in scene coordinates, with everything it shows; sorted, so
// that two drawings compare whatever order their items were made in.
std::vector<std::string> sceneLines(QGraphicsScene& scene);

// How the open map as the app's drawing shows it differs from the same map drawn from nothing
// in a scene of its own: items, which node each field shows, chunks that do not hold their
// items, and the canvas size. Empty when they are alike.
std::string differenceFromWholeDrawing(App& app);

// The gtest check of the same.
void expectLikeAWholeDrawing(App& app, const std::string& what);

} // namespace pondril::test
