// The library-wide searches against one plain pass over the same texts and notes, and the
// related-ideas ranking against tokenizing the same documents.
#include "BenchHome.hpp"
#include "aids/Ideas.hpp"
#include "app/ScriptedServices.hpp"
#include "editor/App.hpp"
#include "library/Search.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "platform/Popover.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <QCoreApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

using namespace pondril;

namespace {

const std::vector<Record>& library(std::size_t nodes) {
    static std::map<std::size_t, std::vector<Record>> made;
    auto found = made.find(nodes);
    if (found == made.end()) {
        test::SyntheticOptions options;
        options.nodes = nodes;
        options.records = nodes / 1000;
        found = made.emplace(nodes, test::syntheticLibrary(options).records).first;
    }
    return found->second;
}

std::size_t readForest(const Forest& nodes) {
    std::size_t sum = 0;
    for (const Thought& t : nodes) {
        for (unsigned char c : t.text)
            sum += c;
        if (t.note)
            for (unsigned char c : *t.note)
                sum += c;
        sum += readForest(t.children);
    }
    return sum;
}

// Baseline: reads every byte of every text and note once.
void BM_ReadTextsAndNotes(benchmark::State& state) {
    const auto& records = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const Record& r : records)
            sum += readForest(r.roots);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadTextsAndNotes)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

const char* const queries[] = {"PLAN", "灵感", "不存在"};

void BM_SearchLibrary(benchmark::State& state) {
    const auto& records = library(static_cast<std::size_t>(state.range(0)));
    const char* query = queries[state.range(1)];
    std::size_t hits = 0;
    for (auto _ : state) {
        SearchResults found = searchLibrary(records, query);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::string(query) + ", " + std::to_string(hits) + " hits");
}
BENCHMARK(BM_SearchLibrary)
    ->ArgsProduct({{10'000, 100'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// A launched window in a fresh HOME whose library holds `records`.
class LaunchedLibrary {
public:
    explicit LaunchedLibrary(const std::vector<Record>& records) {
        app_ = std::make_unique<App>(services_);
        Library library;
        library.records = records;
        library.active = records.front().id;
        createFolders(app_->libraryFile().parent_path());
        writeFileAtomically(app_->libraryFile(), encodeLibrary(library));
        app_->applicationDidFinishLaunching();
        QCoreApplication::processEvents();
    }
    App* operator->() { return app_.get(); }

private:
    bench::BenchHome home_;
    test::ScriptedServices services_;
    std::unique_ptr<App> app_;
};

// One keystroke in the search field, as the window handles it: the snapshot of the library,
// the search, the result rows and their painting. Each keystroke changes the query, so every
// one searches the whole library again and shows new rows.
void BM_SearchKeystroke(benchmark::State& state) {
    LaunchedLibrary app(library(static_cast<std::size_t>(state.range(0))));
    const QString typed[] = {"pla", "plan", "灵", "灵感"};
    std::size_t at = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        app->search->setText(typed[at++ % std::size(typed)]);
        app->performGlobalSearch();
        app->searchPopover->repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rows = static_cast<std::size_t>(app->searchPopover->content()->height());
    }
    state.SetLabel("popover " + std::to_string(rows) + " px high");
}
BENCHMARK(BM_SearchKeystroke)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The first keystroke after the field was emptied, which closed the results: the popover
// opens again with its rows, painted.
void BM_SearchOpensResults(benchmark::State& state) {
    LaunchedLibrary app(library(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        app->search->clear();
        app->performGlobalSearch();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        app->search->setText("p");
        app->performGlobalSearch();
        app->searchPopover->repaint();
    }
}
BENCHMARK(BM_SearchOpensResults)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_IdeaEntries(benchmark::State& state) {
    const auto& records = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ideaEntries(records));
}
BENCHMARK(BM_IdeaEntries)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Baseline of the ranking: the tokens of every node's document (its text, a space, its note).
void BM_TokenizeLibrary(benchmark::State& state) {
    const auto& records = library(static_cast<std::size_t>(state.range(0)));
    std::vector<IdeaEntry> entries = ideaEntries(records);
    std::string document;
    std::size_t tokens = 0;
    for (auto _ : state) {
        tokens = 0;
        for (const IdeaEntry& e : entries) {
            document.assign(e.node->text);
            document.push_back(' ');
            if (e.node->note)
                document.append(*e.node->note);
            tokens += ideaTokens(document).size();
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetLabel(std::to_string(tokens) + " tokens");
}
BENCHMARK(BM_TokenizeLibrary)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_RelatedIdeas(benchmark::State& state) {
    const auto& records = library(static_cast<std::size_t>(state.range(0)));
    std::vector<IdeaEntry> entries = ideaEntries(records);
    // A node with a note, so the query has several terms.
    const Thought* query = nullptr;
    for (const IdeaEntry& e : entries)
        if (e.node->note) {
            query = e.node.get();
            break;
        }
    std::size_t related = 0;
    for (auto _ : state) {
        std::vector<ScoredIdea> ranked = relatedIdeas(*query, entries);
        related = ranked.size();
        benchmark::DoNotOptimize(ranked);
    }
    state.SetLabel(std::to_string(related) + " related");
}
BENCHMARK(BM_RelatedIdeas)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
