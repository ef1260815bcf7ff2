// The library-wide searches against one plain pass over the same texts and notes.
#include "aids/Ideas.hpp"
#include "library/Search.hpp"
#include "support/Synthetic.hpp"

#include <benchmark/benchmark.h>

#include <map>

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
        std::vector<SearchHit> found = searchLibrary(records, query);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::string(query) + ", " + std::to_string(hits) + " hits");
}
BENCHMARK(BM_SearchLibrary)
    ->ArgsProduct({{10'000, 100'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_IdeaEntries(benchmark::State& state) {
    const auto& records = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ideaEntries(records));
}
BENCHMARK(BM_IdeaEntries)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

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
