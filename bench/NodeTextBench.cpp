// A node field's text on the map: laid out in lines 19 apart and kept as glyph runs, beside
// the static text the fields drew with before, as baseline. Each laid out once and painted once
// (a field's first paint), and painted again from what was laid out (every later paint).
#include "editor/Appearance.hpp"
#include "support/Synthetic.hpp"

#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

using namespace pondril;

namespace {

constexpr qreal textWidth = 236 - 2 * 6; // a map field less its text inset

// The texts of 300 nodes, about as many as a window shows at full size.
const std::vector<QString>& nodeTexts() {
    static const std::vector<QString> texts = [] {
        std::vector<QString> out;
        Forest roots = test::syntheticForest(300, 7);
        test::unfoldAll(roots);
        std::function<void(const Forest&)> collect = [&](const Forest& nodes) {
            for (const Thought& t : nodes) {
                out.push_back(QString::fromStdString(t.text));
                collect(t.children);
            }
        };
        collect(roots);
        return out;
    }();
    return texts;
}

std::unique_ptr<TextLines> lines(const QString& text, const QFont& font) {
    return std::make_unique<TextLines>(textLines(text, font, textWidth));
}

std::unique_ptr<QStaticText> staticText(const QString& text, const QFont& font) {
    auto shown = std::make_unique<QStaticText>(text);
    shown->setTextFormat(Qt::PlainText);
    shown->setPerformanceHint(QStaticText::AggressiveCaching);
    shown->setTextWidth(textWidth);
    shown->prepare(QTransform(), font);
    return shown;
}

void BM_NodeTextFirstPaint(benchmark::State& state) {
    const bool baseline = state.range(0) == 0;
    const QFont font = systemFont(14);
    QImage image(240, 48, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        for (const QString& text : nodeTexts()) {
            if (baseline)
                painter.drawStaticText(QPointF(6, 12), *staticText(text, font));
            else
                lines(text, font)->draw(painter, QPointF(6, 12));
        }
    }
    state.SetLabel(baseline ? "static text (baseline)" : "lines 19 apart");
    state.counters["texts"] = static_cast<double>(nodeTexts().size());
}

void BM_NodeTextRepaint(benchmark::State& state) {
    const bool baseline = state.range(0) == 0;
    const QFont font = systemFont(14);
    std::vector<std::unique_ptr<QStaticText>> statics;
    std::vector<std::unique_ptr<TextLines>> layouts;
    nodeTexts();
    const double before = static_cast<double>(mallinfo2().uordblks);
    for (const QString& text : nodeTexts()) {
        if (baseline)
            statics.push_back(staticText(text, font));
        else
            layouts.push_back(lines(text, font));
    }
    // Heap held by what one field keeps between paints.
    state.counters["KB/text"] = (static_cast<double>(mallinfo2().uordblks) - before) / 1024.0 /
                                static_cast<double>(nodeTexts().size());
    QImage image(240, 48, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        for (const auto& shown : statics)
            painter.drawStaticText(QPointF(6, 12), *shown);
        for (const auto& layout : layouts)
            layout->draw(painter, QPointF(6, 12));
    }
    state.SetLabel(baseline ? "static text (baseline)" : "lines 19 apart");
}

} // namespace

BENCHMARK(BM_NodeTextFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeTextRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
