// Picture export: the card layout of a 2,000-card map and the PNG rendering of its largest
// branch that the pixel limits accept, each beside a baseline in the same run.
#include "export/ExportImage.hpp"
#include "model/Error.hpp"
#include "support/Synthetic.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

using namespace pondril;

namespace {

// A synthetic map whose every node is a card.
const Forest& cardMap() {
    static const Forest roots = [] {
        Forest f = test::syntheticForest(2000, 7);
        test::unfoldAll(f);
        return f;
    }();
    return roots;
}

void collectTexts(const Forest& roots, std::vector<std::string>& out) {
    for (const Thought& t : roots) {
        out.push_back(t.text.empty() ? "未命名念头" : t.text);
        collectTexts(t.children, out);
    }
}

bool drawable(const Forest& roots) {
    try {
        exportLayout(roots).pixelSize();
        return true;
    } catch (const Error&) {
        return false;
    }
}

// The biggest branch at or below `node` whose picture fits the pixel limits.
void biggestDrawable(const Thought& node, const Thought*& best, std::size_t& bestCount) {
    if (drawable({node})) {
        std::size_t count = test::countNodes({node});
        if (count > bestCount) {
            best = &node;
            bestCount = count;
        }
        return;
    }
    for (const Thought& child : node.children)
        biggestDrawable(child, best, bestCount);
}

// The branch a user would export from a map too large to draw whole.
const Forest& largestDrawable() {
    static const Forest roots = [] {
        const Thought* best = nullptr;
        std::size_t count = 0;
        for (const Thought& root : cardMap())
            biggestDrawable(root, best, count);
        return best ? Forest{*best} : Forest{};
    }();
    return roots;
}

void describe(benchmark::State& state, const ExportLayout& layout) {
    state.counters["cards"] = static_cast<double>(layout.cards.size());
    state.counters["Mpx"] = 4 * layout.size.width * layout.size.height / 1e6;
}

void BM_ExportLayout_2000Cards(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(exportLayout(cardMap()));
    describe(state, exportLayout(cardMap()));
}

// Baseline: measuring each card's text once, the layout's arithmetic left out.
void BM_ExportMeasureOnly_2000Cards(benchmark::State& state) {
    std::vector<std::string> texts;
    collectTexts(cardMap(), texts);
    QFont font = exportFont();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : texts)
            sum += exportTextHeight(text, font);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["cards"] = static_cast<double>(texts.size());
}

// The whole map is far over the limits: the export is refused before any bitmap is made.
void BM_ExportPng_2000Cards_Refused(benchmark::State& state) {
    ExportLayout layout = exportLayout(cardMap());
    int code = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(exportPng(layout));
        } catch (const Error& error) {
            code = error.code();
        }
    }
    describe(state, layout);
    state.counters["error"] = code;
}

void BM_ExportLayoutAndPng_Largest(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        QByteArray png = exportPng(exportLayout(largestDrawable()));
        bytes = static_cast<std::size_t>(png.size());
    }
    describe(state, exportLayout(largestDrawable()));
    state.counters["PNG_MB"] = static_cast<double>(bytes) / 1e6;
}

// Baseline: a white bitmap of the same pixel size, filled and encoded, nothing drawn.
void BM_BlankPng_SameSize(benchmark::State& state) {
    ExportPixelSize pixels = exportLayout(largestDrawable()).pixelSize();
    for (auto _ : state) {
        QImage image(pixels.width, pixels.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["Mpx"] = pixels.width * static_cast<double>(pixels.height) / 1e6;
}

} // namespace

BENCHMARK(BM_ExportLayout_2000Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMeasureOnly_2000Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPng_2000Cards_Refused)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportLayoutAndPng_Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlankPng_SameSize)->Unit(benchmark::kMillisecond);
