/*
 * Tests zooming: the step labels and the limits of 0.1 and 3, resetting around the visible centre,
 * fitting a small, wide or oversized map, pinch gestures, the fit after launch, and repainting
 * after zooming out. Labels are read from the zoom label's text, and positions are checked in
 * scene coordinates to within one screen pixel. Maps are built from nodes or from chain, which
 * nests one node under another.
 */
#include "CanvasEvents.hpp"
#include "ShownPixels.hpp"

#include "aids/GiraffeFloat.hpp"
#include "editor/NodeField.hpp"
#include "model/ModelJson.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using namespace pondril::test;

namespace {

std::string label(App& app) {
    return app.zoomLabel->text().toStdString();
}

// A chain of `depth` nodes, one under the other: as wide as the map gets.
Thought chain(int depth) {
    // Recursive, with depth 1 as a single leaf; a depth of zero or less also gives one node.
    Thought t("level " + std::to_string(depth));
    if (depth > 1)
        t.children.push_back(chain(depth - 1));
    return t;
}

QRectF nodesRect(App& app) {
    // Starts from a null rectangle and unites every field's frame; with no fields it stays null.
    QRectF all;
    for (const auto& [id, field] : app.fields)
        all = all.isNull() ? field->frame() : all.united(field->frame());
    return all;
}

void expectCentredOn(App& app, QPointF centre) {
    QPointF shown = app.scroll->visibleRect().center();
    // The size of one screen pixel in scene units, for example 0.5 at 200%.
    double pixel = 1 / app.scroll->magnification();
    EXPECT_NEAR(shown.x(), centre.x(), pixel);
    EXPECT_NEAR(shown.y(), centre.y(), pixel);
}

void pinch(App& app, double value) {
    QWidget* viewport = app.scroll->viewport();
    // A point in viewport coordinates; the global position is derived from it, so all three
    // positions describe the same spot.
    QPointF at(100, 100);
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              at, at, viewport->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(viewport, &event);
}

} // namespace

TEST(Zoom, StepsReadTheirLabelsAndStopAtTheLimits) {
    AppHarness h;
    App& app = launchWith(h, {node("a")});
    app.resetZoom();
    std::vector<std::string> up;
    for (int i = 0; i < 7; ++i) {
        app.increaseZoom();
        up.push_back(label(app));
    }
    // Each step multiplies by 1.2 and the label cuts the percentage: 1.2³ = 1.728 gives 172%, and
    // 1.2⁴ = 2.0736 gives 207%. The seventh step, 3.58, is clamped to 300%.
    EXPECT_EQ(up,
              (std::vector<std::string>{"120%", "144%", "172%", "207%", "248%", "298%", "300%"}));
    EXPECT_EQ(app.scroll->magnification(), 3.0);

    app.resetZoom();
    std::vector<std::string> down;
    for (int i = 0; i < 15; ++i) {
        app.decreaseZoom();
        down.push_back(label(app));
    }
    // Each step divides by 1.2: 1/1.2 = 0.833 gives 83%, and the steps stop at the 0.1 floor, so
    // the last three labels repeat.
    EXPECT_EQ(down,
              (std::vector<std::string>{"83%", "69%", "57%", "48%", "40%", "33%", "27%", "23%",
                                        "19%", "16%", "13%", "11%", "10%", "10%", "10%"}));
    EXPECT_EQ(app.scroll->magnification(), 0.1);

    app.setZoom(1.728);
    // 172.8 is cut to 172, and the transform holds the factor exactly.
    EXPECT_EQ(label(app), "172%"); // cut, not rounded
    EXPECT_EQ(app.scroll->transform().m11(), 1.728);
}

TEST(Zoom, ResetKeepsThePointInTheMiddle) {
    AppHarness h;
    App& app = launchWith(h, {node("r", {node("a"), node("b")})});
    app.setZoom(2.4);
    // Scrolls away from the origin so that the retained centre is not a trivial one.
    app.scroll->scrollToOrigin(QPointF(4100, 4020));
    QPointF centre = app.scroll->visibleRect().center();
    app.resetZoom();
    EXPECT_EQ(label(app), "100%");
    expectCentredOn(app, centre);
}

TEST(Zoom, SmallMapIsFittedAtFullSizeAndCentred) {
    AppHarness h;
    App& app = launchWith(h, {node("r", {node("a"), node("b")})});
    app.setZoom(3);
    app.fitMap();
    EXPECT_EQ(label(app), "100%");
    expectCentredOn(app, nodesRect(app).center());
}

TEST(Zoom, WideMapIsFittedByItsWidth) {
    AppHarness h;
    App& app = launchWith(h, {chain(8)});
    app.fitMap();
    // Nodes with a margin of 50 on the sides and 60 above and below; the fit factor is the
    // viewport width over that width.
    QRectF grown = nodesRect(app).adjusted(-50, -60, 50, 60);
    double expected = app.scroll->viewport()->width() / grown.width();
    // Below 1, so this map is fitted by its width and not shown at full size.
    ASSERT_LT(expected, 1.0);
    EXPECT_DOUBLE_EQ(app.scroll->magnification(), expected);
    EXPECT_EQ(label(app), std::to_string(static_cast<int>(expected * 100)) + "%");
    expectCentredOn(app, grown.center());
    // Every node is on screen.
    EXPECT_TRUE(app.scroll->visibleRect().contains(nodesRect(app)));
}

TEST(Zoom, MapTooBigForTheSmallestMagnificationIsCentred) {
    AppHarness h;
    // Sixty levels are too wide even at 10%, so the fit stops at the floor and centres on the
    // nodes.
    App& app = launchWith(h, {chain(60)});
    app.fitMap();
    EXPECT_EQ(app.scroll->magnification(), 0.1);
    EXPECT_EQ(label(app), "10%");
    expectCentredOn(app, nodesRect(app).center());
}

TEST(Zoom, FittingEndsEditingAndKeepsTheText) {
    AppHarness h;
    App& app = launchWith(h, {node("a")});
    NodeField* field = app.fields.at(app.roots[0].id);
    field->beginEditing();
    QTest::keyClicks(app.scroll, "typed");
    app.fitMap();
    // Fitting closes the editor and clears scene focus, but keeps what was typed.
    EXPECT_FALSE(field->editor());
    EXPECT_EQ(app.canvas->focusItem(), nullptr);
    EXPECT_EQ(field->stringValue().toStdString(), "typed");
}

TEST(Zoom, FittingAnEmptyMapOnlyEndsEditing) {
    AppHarness h;
    App& app = launchWith(h, {});
    app.setZoom(2);
    app.search->setFocus();
    app.fitMap();
    // With no nodes there is nothing to fit, so the zoom stays at 200% while focus still leaves
    // the search field.
    EXPECT_EQ(label(app), "200%");
    EXPECT_FALSE(app.search->hasFocus());
}

TEST(Zoom, PinchingStaysWithinItsLimitsAndLeavesTheLabel) {
    AppHarness h;
    App& app = launchWith(h, {node("a")});
    app.resetZoom();
    pinch(app, 0.5);
    // From 1.0, a gesture value of 0.5 gives 1.5; five more steps of 1.0 reach the 3.0 cap.
    EXPECT_DOUBLE_EQ(app.scroll->magnification(), 1.5);
    for (int i = 0; i < 5; ++i)
        pinch(app, 1.0);
    EXPECT_EQ(app.scroll->magnification(), 3.0);
    for (int i = 0; i < 20; ++i)
        pinch(app, -0.5);
    EXPECT_EQ(app.scroll->magnification(), 0.1);
    // Pinching changes the magnification but not the label, which still shows the last step's
    // 100%.
    EXPECT_EQ(label(app), "100%");
}

TEST(Zoom, LaunchFitsTheFirstMapOnceTheWindowHasItsSize) {
    for (bool restoredFrame : {false, true}) {
        AppHarness h;
        Library library;
        library.records.emplace_back(Uuid::random(), "宽", Forest{chain(8)}, Date{1});
        library.active = library.records[0].id;
        h.writeStorageFile("library.json", encodeLibrary(library));
        if (restoredFrame) {
            // A frame remembered from an earlier run, larger than the first one.
            AppHarness earlier;
            App& first = earlier.launch();
            first.window->resize(1400, 900);
            h.services.defaults = earlier.services.defaults;
        }
        App& app = h.launch();
        // The fit is deferred until after launch, so it uses the window's final size, including a
        // remembered 1400-wide frame.
        EXPECT_EQ(label(app), "100%"); // not yet: the fit waits for the next turn
        AppHarness::wait(1);
        QRectF grown = nodesRect(app).adjusted(-50, -60, 50, 60);
        EXPECT_DOUBLE_EQ(app.scroll->magnification(),
                         app.scroll->viewport()->width() / grown.width())
            << restoredFrame;
        EXPECT_EQ(app.window->width(), restoredFrame ? 1400 : 1100);
        expectCentredOn(app, grown.center());
    }
}

// Zooming out past a small map leaves nothing of what the larger zoom showed: the view paints
// every pixel around the map afresh.
TEST(Zoom, ZoomingOutRepaintsAllAroundTheMap) {
    AppHarness h;
    App& app = launchWith(h, {node("r", {node("a"), node("b")})});
    // Shown and exposed, so that real painting takes place.
    app.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window));
    QWidget* viewport = app.scroll->viewport();
    // The giraffe floats over the view, and is no part of it.
    for (auto* giraffe : app.window->findChildren<GiraffeFloat*>())
        giraffe->hide();
    // Each drop, from 3 to 0.1 and from 2 to 0.5, exposes area that the larger zoom had covered.
    for (double zoom : {3.0, 0.1, 2.0, 0.5}) {
        SCOPED_TRACE(zoom);
        app.setZoom(zoom);
        // Lets the repaint run before the pixels are compared.
        QApplication::processEvents();
        EXPECT_EQ(shownPixels(viewport), drawnPixels(viewport));
    }
}
