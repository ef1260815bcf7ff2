// Drawing a map on the offscreen platform beside the pure layout of the same map.
#include "app/ScriptedServices.hpp"
#include "editor/App.hpp"
#include "editor/MapLayout.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/SelectionCanvas.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QImage>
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

// A launched App in a fresh HOME, showing `nodes` visible nodes.
class LaunchedApp {
public:
    explicit LaunchedApp(std::size_t nodes) {
        if (const char* h = std::getenv("HOME"))
            savedHome_ = h;
        ::setenv("HOME", home_.path().c_str(), 1);
        app_ = std::make_unique<App>(services_);
        delete app_->canvas;
        app_->canvas = new SelectionCanvas(app_.get());
        app_->applicationDidFinishLaunching();
        app_->roots = visibleForest(nodes);
    }
    ~LaunchedApp() {
        app_.reset();
        ::setenv("HOME", savedHome_.c_str(), 1);
    }
    App& operator*() { return *app_; }
    App* operator->() { return app_.get(); }

private:
    test::TempDir home_;
    test::ScriptedServices services_;
    std::unique_ptr<App> app_;
    std::string savedHome_;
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

// render() and the deletion of the drawing it replaced.
void BM_Render(benchmark::State& state) {
    LaunchedApp app(static_cast<std::size_t>(state.range(0)));
    double before = heapMegabytes();
    app->render();
    finishDeletes();
    double held = heapMegabytes() - before;
    for (auto _ : state) {
        app->render();
        finishDeletes();
    }
    state.counters["nodes"] = static_cast<double>(app->fields.size());
    state.counters["MB"] = held; // heap held by one drawing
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

} // namespace

BENCHMARK(BM_Layout)->Arg(500)->Arg(2000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render)->Arg(500)->Arg(2000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAtTenPercent)->Arg(2000)->Arg(30000)->Unit(benchmark::kMillisecond);
