// Decoding and saving the library, each beside what the libraries underneath cost alone:
// simdjson parsing the same bytes, and one atomic write of the same number of bytes.
#include "editor/App.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "platform/Services.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QMimeData>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <map>

using namespace pondril;

namespace {

const std::string& libraryJson(std::size_t nodes) {
    static std::map<std::size_t, std::string> cache;
    auto& json = cache[nodes];
    if (json.empty()) {
        test::SyntheticOptions options;
        options.nodes = nodes;
        options.records = std::max<std::size_t>(1, nodes / 500);
        json = encodeLibrary(test::syntheticLibrary(options));
    }
    return json;
}

// Decoding alone: the decoded library is destroyed outside the timed part.
void BM_DecodeLibrary(benchmark::State& state) {
    const std::string& json = libraryJson(state.range(0));
    for (auto _ : state) {
        Library decoded = decodeLibrary(json);
        benchmark::DoNotOptimize(decoded);
        state.PauseTiming();
        decoded = Library();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void BM_DecodeBaseline_SimdjsonParse(benchmark::State& state) {
    const std::string& json = libraryJson(state.range(0));
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(json).get(root) != simdjson::SUCCESS)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

// Encoding alone: what a save costs before it writes and redraws the sidebar.
void BM_EncodeLibrary(benchmark::State& state) {
    Library library = decodeLibrary(libraryJson(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeLibrary(library));
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(libraryJson(state.range(0)).size()));
}

// Services that are never asked anything while saving.
class SilentServices : public Services {
public:
    AlertResponse alert(QWidget*, const AlertRequest&) override { return {}; }
    QStringList openPanel(QWidget*, const OpenPanelRequest&) override { return {}; }
    std::optional<QString> savePanel(QWidget*, const SavePanelRequest&) override { return {}; }
    const QMimeData* pasteboard() override { return &empty_; }
    void writePasteboard(QMimeData* data) override { delete data; }
    QVariant defaultValue(const QString&) override { return {}; }
    void setDefaultValue(const QString&, const QVariant&) override {}
    bool openFile(const QString&) override { return false; }
    void terminate() override {}

private:
    QMimeData empty_;
};

void BM_Persist(benchmark::State& state) {
    test::TempDir home;
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    {
        SilentServices services;
        App app(services);
        createFolders(app.libraryFile().parent_path());
        writeFileAtomically(app.libraryFile(), libraryJson(state.range(0)));
        app.loadLibrary();
        bool flip = false;
        for (auto _ : state) {
            // A real edit each time, so the comparison finds a change and the date moves.
            app.roots.front().text = (flip = !flip) ? "甲" : "乙";
            app.persist();
            // The sidebar rows a save replaces are deleted when the event loop next turns.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(libraryJson(state.range(0)).size()));
}

void BM_PersistBaseline_AtomicWrite(benchmark::State& state) {
    test::TempDir dir;
    const std::string& json = libraryJson(state.range(0));
    for (auto _ : state)
        writeFileAtomically(dir / "library.json", json);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

} // namespace

BENCHMARK(BM_DecodeLibrary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBaseline_SimdjsonParse)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibrary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Persist)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersistBaseline_AtomicWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
