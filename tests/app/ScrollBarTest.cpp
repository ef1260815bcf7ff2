// The map's scroll bars show where the view is in the map after every change of the map's
// size and of the view's place, though they skip the repaints that would show the same.
#include "PaintCounter.hpp"
#include "ShownPixels.hpp"

#include "editor/MapScrollView.hpp"

#include <QApplication>
#include <QGraphicsScene>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace pondril;
using namespace pondril::test;

TEST(ScrollBar, ShowsTheViewsPlaceAfterEveryChangeAndSkipsRepaintsThatShowTheSame) {
    QGraphicsScene scene;
    MapScrollView view;
    view.setScene(&scene);
    view.resize(600, 400);
    view.setSceneRect(0, 0, 2000, 2'000'000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.verticalScrollBar();
    PaintCounter counter(bar);

    struct Step {
        std::string name;
        std::function<void()> change;
        bool repaints;
    };
    const std::vector<Step> steps = {
        {"a node more", [&] { view.setSceneRect(0, 0, 2000, 2'000'040); }, false},
        {"a node less", [&] { view.setSceneRect(0, 0, 2000, 2'000'000); }, false},
        {"scrolled to the middle", [&] { bar->setValue(bar->maximum() / 2); }, true},
        {"scrolled by a node", [&] { bar->setValue(bar->value() + 40); }, false},
        {"a map a tenth as tall", [&] { view.setSceneRect(0, 0, 2000, 200'000); }, true},
        {"scrolled to the start", [&] { bar->setValue(0); }, true},
        {"a map that fits the view", [&] { view.setSceneRect(0, 0, 2000, 300); }, true},
        {"a map taller again", [&] { view.setSceneRect(0, 0, 2000, 5000); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QApplication::processEvents();
        counter.paints = 0;
        step.change();
        // The scroll area answers a change of range with a queued call, whose repaints come
        // in the passes after it.
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, step.repaints);
        EXPECT_EQ(shownPixels(bar), drawnPixels(bar));
    }
}
