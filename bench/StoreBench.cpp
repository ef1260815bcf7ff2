// Decoding and saving the library, each beside what the libraries underneath cost alone:
// simdjson parsing the same bytes, and one atomic write of the same number of bytes. And the
// undo snapshot of a large map beside a deep copy of it.
#include "BenchHome.hpp"
#include "editor/App.hpp"
#include "editor/Tree.hpp"
#include "model/FileIO.hpp"
#include "model/LibraryWriter.hpp"
#include "model/ModelJson.hpp"
#include "platform/Services.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QMimeData>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <malloc.h>

#include <cstdlib>
#include <map>
#include <memory>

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
    void commitComposition() override {}
    void resetComposition() override {}

private:
    QMimeData empty_;
};

// What the event loop does next: every posted event, the deferred deletions included.
void deliverQueuedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The App of a benchmark, over a storage folder of its own, started on `json`.
class BenchApp {
public:
    explicit BenchApp(const std::string& json) {
        app_ = std::make_unique<App>(services_);
        createFolders(app_->libraryFile().parent_path());
        writeFileAtomically(app_->libraryFile(), json);
        app_->loadLibrary();
    }
    BenchApp(const BenchApp&) = delete;
    BenchApp& operator=(const BenchApp&) = delete;
    App& operator*() { return *app_; }

private:
    bench::BenchHome home_;
    SilentServices services_;
    std::unique_ptr<App> app_;
};

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// Fills the undo history with 80 snapshots, as many as it keeps, by calling `typeOnce`, and
// returns the heap each one holds on average.
template <class Edit> double heapPerSnapshot(Edit& typeOnce) {
    const std::size_t heapBefore = heapInUse();
    for (int i = 0; i < 80; ++i)
        typeOnce();
    return static_cast<double>(heapInUse() - heapBefore) / 80;
}

// A copy of a forest that shares nothing with it, as a snapshot was before lists were shared.
Forest deepCopy(const Forest& forest) {
    std::vector<Thought> out;
    out.reserve(forest.size());
    for (const Thought& node : forest) {
        Thought copy = node;
        copy.children = deepCopy(node.children);
        out.push_back(std::move(copy));
    }
    return out;
}

// The ids of a forest in pre-order.
void collectIds(const Forest& forest, std::vector<Uuid>& out) {
    for (const Thought& node : forest) {
        out.push_back(node.id);
        collectIds(node.children, out);
    }
}

// A map of one record, open in an App, and its node ids to edit one after another.
class OpenMap {
public:
    explicit OpenMap(std::size_t nodes) : bench_(oneRecordLibrary(nodes)) {
        collectIds((*bench_).roots, ids_);
    }
    App& app() { return *bench_; }
    // Another node each time, spread over the whole map.
    const Uuid& nextID() { return ids_[(next_ += 7919) % ids_.size()]; }
    std::size_t size() const { return ids_.size(); }

private:
    static std::string oneRecordLibrary(std::size_t nodes) {
        test::SyntheticOptions options;
        options.nodes = nodes;
        options.records = 1;
        return encodeLibrary(test::syntheticLibrary(options));
    }

    BenchApp bench_;
    std::vector<Uuid> ids_;
    std::size_t next_ = 0;
};

// The first key typed into a node: the undo snapshot of the whole map, then the change of the
// node's text. Each iteration types into another node, and the history keeps its 80 snapshots,
// so the heap they hold is the one of a long session's.
void BM_Checkpoint(benchmark::State& state) {
    OpenMap map(state.range(0));
    App& app = map.app();
    auto typeOnce = [&] {
        app.checkpoint();
        mutate(app.roots, map.nextID(), [](Thought& node) { node.text += "字"; });
    };
    state.counters["heap_per_snapshot"] = heapPerSnapshot(typeOnce);
    for (auto _ : state)
        typeOnce();
    state.counters["nodes"] = static_cast<double>(map.size());
}

// The same first key when a snapshot was a copy of every node.
void BM_CheckpointBaseline_DeepCopy(benchmark::State& state) {
    test::SyntheticOptions options;
    options.nodes = state.range(0);
    options.records = 1;
    Forest roots = test::syntheticLibrary(options).records.front().roots;
    std::vector<Forest> history;
    std::vector<Uuid> ids;
    collectIds(roots, ids);
    std::size_t next = 0;
    auto typeOnce = [&] {
        history.push_back(deepCopy(roots));
        if (history.size() > 80)
            history.erase(history.begin());
        mutate(roots, ids[(next += 7919) % ids.size()], [](Thought& node) { node.text += "字"; });
    };
    state.counters["heap_per_snapshot"] = heapPerSnapshot(typeOnce);
    for (auto _ : state)
        typeOnce();
}

// Deleting a node of a large map: the undo snapshot, then the removal, which copies only the
// lists on the way to the node, beside the snapshot and the change of one node's text above.
// Each iteration deletes another node and then puts the map back as an undo does.
void BM_DeleteNode(benchmark::State& state) {
    OpenMap map(state.range(0));
    App& app = map.app();
    for (auto _ : state) {
        app.checkpoint();
        removeThoughts(app.roots, {map.nextID()});
        app.roots = std::move(app.history.back());
        app.history.pop_back();
    }
    state.counters["nodes"] = static_cast<double>(map.size());
}

// A whole save, until the file is written and the outcome shown.
void BM_Persist(benchmark::State& state) {
    BenchApp bench(libraryJson(state.range(0)));
    App& app = *bench;
    app.refreshDirectory(); // the list as the launch leaves it
    deliverQueuedEvents();
    bool flip = false;
    for (auto _ : state) {
        // A real edit each time, so the comparison finds a change and the date moves.
        app.roots.front().text = (flip = !flip) ? "甲" : "乙";
        app.persist();
        app.flushSaves();
        // Whatever the save left for the event loop is part of its cost.
        deliverQueuedEvents();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(libraryJson(state.range(0)).size()));
}

// The save after a key typed into a map of one record. Without `written`: what it holds the
// main thread for while the user types (the writer thread encodes and writes meanwhile, and a
// finished write's outcome is shown); with it: the whole save until the file is written.
void persistOpenMap(benchmark::State& state, bool written) {
    OpenMap map(state.range(0));
    App& app = map.app();
    app.refreshDirectory();
    deliverQueuedEvents();
    for (auto _ : state) {
        mutate(app.roots, map.nextID(), [](Thought& node) { node.text += "字"; });
        app.persist();
        if (written)
            app.flushSaves();
        deliverQueuedEvents();
    }
    state.counters["nodes"] = static_cast<double>(map.size());
}

void BM_PersistOpenMap(benchmark::State& state) {
    persistOpenMap(state, false);
}
void BM_PersistOpenMapWritten(benchmark::State& state) {
    persistOpenMap(state, true);
}

// The writer thread's part of a save of a one-record map with one node changed: encoding and
// the atomic write, handed over and waited for; beside the same work on the calling thread.
void writeOpenMap(benchmark::State& state, bool onWriterThread) {
    test::SyntheticOptions options;
    options.nodes = state.range(0);
    options.records = 1;
    Library library = test::syntheticLibrary(options);
    std::vector<Uuid> ids;
    collectIds(library.records[0].roots, ids);
    test::TempDir dir;
    const std::filesystem::path file = dir / "library.json";
    LibraryWriter writer;
    EncodedRoots encoded;
    std::size_t next = 0;
    std::uint64_t serial = 0;
    for (auto _ : state) {
        mutate(library.records[0].roots, ids[(next += 7919) % ids.size()],
               [](Thought& node) { node.text += "字"; });
        if (onWriterThread) {
            writer.write({++serial, file, library});
            writer.wait();
        } else {
            createFolders(dir.path());
            writeFileAtomically(file, encodeLibrary(library.records, library.active, &encoded));
        }
    }
}

void BM_LibraryWriter(benchmark::State& state) {
    writeOpenMap(state, true);
}
void BM_LibraryWriterBaseline_SameThread(benchmark::State& state) {
    writeOpenMap(state, false);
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
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibrary)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checkpoint)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckpointBaseline_DeepCopy)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteNode)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Persist)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersistOpenMap)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersistOpenMapWritten)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryWriter)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryWriterBaseline_SameThread)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersistBaseline_AtomicWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
