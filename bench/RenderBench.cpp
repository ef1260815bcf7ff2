// Drawing a map on the offscreen platform beside the pure layout of the same map.
#include "BenchHome.hpp"
#include "app/ScriptedServices.hpp"
#include "editor/App.hpp"
#include "editor/DrawnMap.hpp"
#include "editor/MapChunk.hpp"
#include "editor/MapLayout.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "editor/Tree.hpp"
#include "platform/QtGeometry.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>
#include <memory>

using namespace pondril;

namespace {

// Every node visible: the synthetic map with its folds opened.
Forest visibleForest(std::size_t nodes) {
    Forest roots = test::syntheticForest(nodes, 7);
    test::unfoldAll(roots);
    return roots;
}

// Heap bytes in use: what a drawing holds, whatever memory earlier runs gave back.
double heapMegabytes() {
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// A launched App in a fresh HOME, showing `nodes` visible nodes (or the given map).
class LaunchedApp {
public:
    explicit LaunchedApp(std::size_t nodes) : LaunchedApp(visibleForest(nodes)) {}
    explicit LaunchedApp(Forest roots) {
        app_ = std::make_unique<App>(services_);
        delete app_->canvas;
        app_->canvas = new SelectionCanvas(app_.get());
        app_->applicationDidFinishLaunching();
        app_->roots = std::move(roots);
    }
    App& operator*() { return *app_; }
    App* operator->() { return app_.get(); }

private:
    bench::BenchHome home_;
    test::ScriptedServices services_;
    std::unique_ptr<App> app_;
};

void finishDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_Layout(benchmark::State& state) {
    Forest roots = visibleForest(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(layoutMap(roots, false));
    state.counters["nodes"] = static_cast<double>(test::countNodes(roots));
}

// A drawing of the whole map from nothing, and the deletion of the one it replaced.
void drawWhole(App& app) {
    MapLayout layout = layoutMap(app.roots, app.outline);
    app.drawing->redraw(*app.canvas, layout, app.drawingContext());
    app.setDocumentSize(layout.width, layout.height);
    app.highlight();
}

void BM_Render(benchmark::State& state) {
    LaunchedApp app(static_cast<std::size_t>(state.range(0)));
    double before = heapMegabytes();
    drawWhole(*app);
    finishDeletes();
    double held = heapMegabytes() - before;
    for (auto _ : state) {
        drawWhole(*app);
        finishDeletes();
    }
    state.counters["nodes"] = static_cast<double>(app->fields.size());
    state.counters["MB"] = held; // heap held by one drawing
}

// Tab on a node that has children, as the command draws it: the new child, the nodes after
// it moved down, the field focused for typing. Compare with BM_Render at the same size.
void BM_EditRender(benchmark::State& state) {
    LaunchedApp app(static_cast<std::size_t>(state.range(0)));
    app->render();
    // A parent near the top, so that nearly the whole map lies after its new child.
    const Uuid parent = app->roots[0].children[0].id;
    for (auto _ : state) {
        Thought child("");
        const Uuid childID = child.id;
        mutate(app->roots, parent,
               [&](Thought& node) { node.children.push_back(std::move(child)); });
        app->selected = childID;
        app->render();
        app->focus();
        finishDeletes();

        state.PauseTiming();
        mutate(app->roots, parent, [](Thought& node) { node.children.pop_back(); });
        app->selected = parent;
        app->render();
        finishDeletes();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(app->fields.size());
}

// The fold command on the root's first child of a fitted map (an eighth of it), then the same
// command again to unfold it, each painted in the viewport as the window shows it. A whole
// drawing of the map (BM_Render) is what the two should stay well under.
void BM_Unfold(benchmark::State& state) {
    LaunchedApp app(test::wideForest(static_cast<std::size_t>(state.range(0))));
    app->render();
    app->fitMap();
    const Uuid branch = app->roots[0].children[0].id;
    QImage image(app->scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter painter(&image);
        app->scroll->render(&painter);
    };
    paint();
    double foldNs = 0;
    double unfoldNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        app->selected = branch;
        app->selectedIDs = {branch};
        timer.start();
        app->fold();
        paint();
        foldNs += static_cast<double>(timer.nsecsElapsed());
        timer.start();
        app->fold();
        paint();
        unfoldNs += static_cast<double>(timer.nsecsElapsed());
        state.PauseTiming();
        finishDeletes();
        app->flushSaves();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(app->fields.size());
    state.counters["branch"] = static_cast<double>(test::countNodes({app->roots[0].children[0]}));
    state.counters["fold ms"] = foldNs / runs / 1e6;
    state.counters["unfold ms"] = unfoldNs / runs / 1e6;
}

// Unfold and fold again with no paint between, as two clicks or keys that come in one batch
// of input: the second takes out items that the first added.
void BM_RefoldUnpainted(benchmark::State& state) {
    LaunchedApp app(test::wideForest(static_cast<std::size_t>(state.range(0))));
    const Uuid branch = app->roots[0].children[0].id;
    mutate(app->roots, branch, [](Thought& node) { node.folded = true; });
    app->render();
    app->fitMap();
    QImage image(app->scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        app->selected = branch;
        app->selectedIDs = {branch};
        app->fold();
        app->fold();
        QPainter painter(&image);
        app->scroll->render(&painter);
        state.PauseTiming();
        finishDeletes();
        app->flushSaves();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(app->fields.size());
}

// Tab on a node near the top, as BM_EditRender, then the viewport painted through its own
// paint event, as the window paints it after the command.
void BM_EditPaint(benchmark::State& state) {
    LaunchedApp app(static_cast<std::size_t>(state.range(0)));
    app->window->resize(1100, 740);
    app->render();
    app->setZoom(1.0);
    const Uuid parent = app->roots[0].children[0].id;
    QWidget* viewport = app->scroll->viewport();
    viewport->grab();
    for (auto _ : state) {
        app->selected = parent;
        app->selectedIDs = {parent};
        app->addChild();
        viewport->grab();
        state.PauseTiming();
        app->undoAction();
        viewport->grab();
        finishDeletes();
        app->flushSaves();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(app->fields.size());
}

// The least a drawing can cost: as many items, of no behaviour, in the same chunks as
// BM_Render makes, added to the scene and deleted with it.
class BareItem final : public QGraphicsItem {
public:
    BareItem(const QRectF& frame, QGraphicsItem* parent)
        : QGraphicsItem(parent), size_(frame.size()) {
        setPos(frame.topLeft());
    }
    QRectF boundingRect() const override { return QRectF(QPointF(), size_); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QSizeF size_;
};

void BM_RenderBareItems(benchmark::State& state) {
    LaunchedApp app(static_cast<std::size_t>(state.range(0)));
    auto* canvas = static_cast<SelectionCanvas*>(app->canvas);
    std::size_t items = 0;
    for (auto _ : state) {
        canvas->removeContent();
        finishDeletes();
        MapLayout layout = layoutMap(app->roots, false);
        MapChunk* chunk = nullptr;
        items = 0;
        for (const PlacedNode& placed : layout.nodes) {
            if (!chunk || chunk->nodes == MapChunk::capacity) {
                if (chunk) {
                    chunk->fit();
                    canvas->addContent(chunk);
                }
                chunk = new MapChunk;
            }
            ++chunk->nodes;
            QGraphicsItem* content = chunk->content();
            if (placed.connector)
                new BareItem(QRectF(toQt(placed.connector->start), toQt(placed.connector->end)),
                             content);
            new BareItem(toQt(placed.box), content);
            new BareItem(toQt(placed.materialsButton()), content);
            new BareItem(toQt(placed.microphoneButton()), content);
            if (std::optional<Rect> badge = placed.badge())
                new BareItem(toQt(*badge), content);
            items += 3 + (placed.connector ? 1 : 0) + (placed.badge() ? 1 : 0);
        }
        if (chunk) {
            chunk->fit();
            canvas->addContent(chunk);
        }
        app->setDocumentSize(layout.width, layout.height);
    }
    state.counters["items"] = static_cast<double>(items);
}

// One paint of the whole view at 10%, where the most nodes are on screen at once.
void BM_PaintAtTenPercent(benchmark::State& state) {
    LaunchedApp app(static_cast<std::size_t>(state.range(0)));
    app->render();
    app->setZoom(0.1);
    app->scroll->scrollToOrigin(QPointF(3900, 3900));
    QImage image(app->scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        app->scroll->render(&painter);
    }
    state.counters["nodes"] = static_cast<double>(app->fields.size());
}

// The whole map painted at 10%, as a fitted big map shows it: the view steps over the nodes'
// rectangle a viewport at a time and paints each. The texts were laid out by an earlier
// paint, as on screen after the first; "first ms" is that first paint of the whole map.
void BM_PaintFitted(benchmark::State& state) {
    LaunchedApp app(static_cast<std::size_t>(state.range(0)));
    app->render();
    app->setZoom(0.1);
    QRectF nodes;
    for (const auto& [id, field] : app->fields)
        nodes = nodes.isNull() ? field->frame() : nodes.united(field->frame());
    const QSizeF step = app->scroll->visibleRect().size();
    QImage image(app->scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int tiles = 0;
    auto paintAll = [&] {
        tiles = 0;
        for (qreal y = nodes.top(); y < nodes.bottom(); y += step.height())
            for (qreal x = nodes.left(); x < nodes.right(); x += step.width()) {
                app->scroll->scrollToOrigin(QPointF(x, y));
                QPainter painter(&image);
                app->scroll->render(&painter);
                ++tiles;
            }
    };
    QElapsedTimer first;
    first.start();
    paintAll();
    const double firstMs = static_cast<double>(first.nsecsElapsed()) / 1e6;
    for (auto _ : state)
        paintAll();
    state.counters["nodes"] = static_cast<double>(app->fields.size());
    state.counters["tiles"] = tiles;
    state.counters["first ms"] = firstMs;
}

} // namespace

BENCHMARK(BM_Layout)->Arg(500)->Arg(2000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Render)->Arg(500)->Arg(2000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Unfold)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditPaint)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefoldUnpainted)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBareItems)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditRender)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAtTenPercent)->Arg(2000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFitted)->Arg(30000)->Unit(benchmark::kMillisecond);
