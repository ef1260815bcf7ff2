// What the nesting check costs an edit of a big map: a child added to the deepest node of a
// 100,000-node map, asked of the changed map against the one before it, beside a walk of the
// whole changed map.
#include "model/ModelJson.hpp"
#include "model/NestingLimit.hpp"
#include "support/Synthetic.hpp"

#include <benchmark/benchmark.h>

using namespace pondril;

namespace {

// The map with a new child of its last node at the deepest level, made its own along the way.
Forest withChildOfLastNode(const Forest& roots) {
    Forest changed = roots;
    Thought* at = &changed.back();
    while (!at->children.empty())
        at = &at->children.back();
    at->children.emplace_back("新");
    return changed;
}

void BM_NestingCheckOfAnEdit(benchmark::State& state) {
    const Forest before = test::wideForest(static_cast<std::size_t>(state.range(0)));
    const Forest after = withChildOfLastNode(before);
    for (auto _ : state)
        benchmark::DoNotOptimize(changeNestsTooDeep(before, after));
}

void BM_NestingWalkOfTheWholeMap(benchmark::State& state) {
    const Forest after =
        withChildOfLastNode(test::wideForest(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(nestsTooDeep(after));
}

} // namespace

BENCHMARK(BM_NestingCheckOfAnEdit)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestingWalkOfTheWholeMap)->Arg(100'000)->Unit(benchmark::kMicrosecond);
