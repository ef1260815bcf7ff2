// Random edits of generated maps: after every edit the map as the incremental drawing shows it
// is the map a drawing made from nothing shows. A failing run prints its seed and the shortest
// list of its steps that still fails; PONDRIL_DRAWING_SEED=N runs that seed alone.
#include "MapFixture.hpp"
#include "WholeDrawing.hpp"

#include "editor/FieldEditor.hpp"
#include "editor/NodeField.hpp"
#include "editor/Tree.hpp"
#include "model/Library.hpp"
#include "model/ModelJson.hpp"
#include "support/Synthetic.hpp"

#include <QMimeData>

#include <array>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

using namespace pondril;
using namespace pondril::test;

namespace {

using Random = std::mt19937_64;

std::size_t below(Random& random, std::size_t n) {
    return n == 0 ? 0 : static_cast<std::size_t>(random() % n);
}

std::size_t between(Random& random, std::size_t least, std::size_t most) {
    return least + below(random, most - least + 1);
}

// ---- Forests

// A tree built node by node, each new node under one drawn before, then turned into a forest.
class Grower {
public:
    explicit Grower(Random& random) : random_(random) {}

    // Adds a node under `parent` (-1: a root) and gives its index.
    int add(int parent, bool folded = false) {
        const int depth = parent < 0 ? 0 : nodes_[static_cast<std::size_t>(parent)].depth + 1;
        nodes_.push_back({parent, depth, folded, {}});
        const int index = static_cast<int>(nodes_.size()) - 1;
        if (parent >= 0)
            nodes_[static_cast<std::size_t>(parent)].children.push_back(index);
        else
            roots_.push_back(index);
        return index;
    }

    // `count` more visible nodes, each under a random visible node of depth below 30: the
    // last one (a chain), one of the last few (bushes) or any (spread out).
    void grow(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (visible_.empty() || below(random_, 50) == 0) {
                visible_.push_back(add(-1));
                continue;
            }
            int parent = -1;
            for (int attempt = 0; attempt < 8 && parent < 0; ++attempt) {
                const std::size_t pick =
                    below(random_, 3) == 0
                        ? visible_.size() - 1
                        : (below(random_, 2) == 0
                               ? visible_.size() - 1 -
                                     below(random_, std::min<std::size_t>(visible_.size(), 6))
                               : below(random_, visible_.size()));
                const int candidate = visible_[pick];
                if (nodes_[static_cast<std::size_t>(candidate)].depth < 29)
                    parent = candidate;
            }
            visible_.push_back(add(parent));
        }
    }

    // A folded node under a random visible node, with `children` hidden leaves: one drawn node.
    void foldedBranch(std::size_t children) {
        const int parent = visible_.empty() ? -1 : visible_[below(random_, visible_.size())];
        const int branch = add(
            parent >= 0 && nodes_[static_cast<std::size_t>(parent)].depth < 29 ? parent : -1, true);
        visible_.push_back(branch);
        for (std::size_t i = 0; i < children; ++i)
            add(branch);
    }

    std::size_t visible() const { return visible_.size(); }

    Forest forest() const {
        Forest out;
        for (int root : roots_)
            out.push_back(build(root));
        return out;
    }

private:
    struct Node {
        int parent;
        int depth;
        bool folded;
        std::vector<int> children;
    };

    Thought build(int index) const {
        const Node& node = nodes_[static_cast<std::size_t>(index)];
        Thought thought("节点 " + std::to_string(index));
        thought.folded = node.folded;
        for (int child : node.children)
            thought.children.push_back(build(child));
        return thought;
    }

    Random& random_;
    std::vector<Node> nodes_;
    std::vector<int> roots_;
    std::vector<int> visible_;
};

struct Scenario {
    std::string name;
    Forest roots;
};

// The maps every run starts from, chosen by the seed: long sibling lists, deep chains, big
// folded branches, and maps whose drawn node count sits at and around the chunk size and
// the sizes at which the list of chunks is full.
Scenario scenario(Random& random) {
    static const std::size_t drawnCounts[] = {63,  64,  65,   127,  128, 129,
                                              192, 256, 1024, 4096, 4097};
    Grower grower(random);
    std::ostringstream name;
    switch (below(random, 4)) {
    case 0: {
        const std::size_t siblings =
            below(random, 3) == 0 ? between(random, 0, 600) : between(random, 60, 200);
        const int root = grower.add(-1);
        const int first = grower.add(root);
        for (std::size_t i = 0; i < siblings; ++i)
            grower.add(first);
        grower.add(root);
        name << "a list of " << siblings << " siblings";
        break;
    }
    case 1: {
        const std::size_t depth = between(random, 2, 30);
        int node = grower.add(-1);
        for (std::size_t d = 1; d < depth; ++d) {
            for (std::size_t extra = below(random, 4); extra > 0; --extra)
                grower.add(node);
            node = grower.add(node);
        }
        grower.add(-1);
        name << "a chain " << depth << " deep";
        break;
    }
    case 2: {
        grower.grow(between(random, 3, 80));
        const std::size_t branches = between(random, 1, 3);
        name << branches << " folded branches of";
        for (std::size_t i = 0; i < branches; ++i) {
            const std::size_t children = between(random, 100, 500);
            grower.foldedBranch(children);
            grower.grow(below(random, 20));
            name << " " << children;
        }
        break;
    }
    default: {
        std::size_t drawn = drawnCounts[below(random, std::size(drawnCounts))];
        // The big ones less often: they cost the most steps.
        if (drawn > 1024 && below(random, 2) == 0)
            drawn = drawnCounts[below(random, 6)];
        if (below(random, 3) == 0) {
            grower.grow(drawn - 1);
            grower.foldedBranch(between(random, 100, 300));
        } else {
            grower.grow(drawn);
        }
        name << grower.visible() << " drawn nodes";
        break;
    }
    }
    return {name.str(), grower.forest()};
}

// ---- Steps

enum class Kind {
    AddChild,
    AddSibling,
    Promote,
    DeleteOne,
    DeleteSeveral,
    PasteText,
    PasteBranch,
    DropOnNode,
    DropOnCanvas,
    Fold,
    Unfold,
    Undo,
    Redo,
    Type,
    SwitchRecord,
    Outline,
};

// A step holds random numbers only; it picks its nodes when it runs, from the map then, so
// that any part of a run can be replayed alone.
struct Step {
    Kind kind;
    std::uint64_t a = 0, b = 0, c = 0;
};

std::vector<Step> steps(Random& random, std::size_t count) {
    // Weights per kind, in the order of Kind.
    static const std::vector<int> weights = {12, 12, 5, 6, 3, 7, 4, 6, 2, 4, 5, 6, 3, 5, 2, 2};
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::vector<Step> out;
    while (out.size() < count) {
        const auto kind = static_cast<Kind>(pick(random));
        if (kind == Kind::Undo || kind == Kind::Redo) {
            // A run, at times the whole history long.
            const std::size_t run =
                below(random, 5) == 0 ? between(random, 10, 80) : between(random, 1, 4);
            for (std::size_t i = 0; i < run && out.size() < count; ++i)
                out.push_back({kind});
            continue;
        }
        out.push_back({kind, random(), random(), random()});
    }
    return out;
}

// The nodes the map shows, in pre-order.
std::vector<const Thought*> visibleNodes(const Forest& roots) {
    std::vector<const Thought*> out;
    std::vector<const Thought*> pending;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        pending.push_back(&*it);
    while (!pending.empty()) {
        const Thought* node = pending.back();
        pending.pop_back();
        out.push_back(node);
        if (!node->folded)
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                pending.push_back(&*it);
    }
    return out;
}

void selectOnly(App& app, const std::optional<Uuid>& id) {
    app.selected = id;
    app.highlight();
}

std::string nodeName(const std::vector<const Thought*>& visible, std::size_t at) {
    return "#" + std::to_string(at) + " '" + visible[at]->text + "'";
}

// Runs the step on the open map and says what it did.
std::string apply(MapFixture& f, const Step& step) {
    App& app = f.app();
    const std::vector<const Thought*> visible = visibleNodes(app.roots);
    const std::size_t n = visible.size();
    if (n == 0) // a map always keeps a node; this would be a fault of its own
        return "nothing: the map shows no node";
    const std::size_t at = step.a % n;
    const Uuid id = visible[at]->id;
    const std::string where = nodeName(visible, at);
    switch (step.kind) {
    case Kind::AddChild:
        selectOnly(app, id), app.addChild();
        return "Tab on " + where;
    case Kind::AddSibling:
        selectOnly(app, id), app.addSibling();
        return "Return on " + where;
    case Kind::Promote:
        selectOnly(app, id), app.promote();
        return "Shift-Tab on " + where;
    case Kind::DeleteOne:
        selectOnly(app, id), app.deleteNode();
        return "Delete of " + where;
    case Kind::DeleteSeveral: {
        selectOnly(app, id);
        std::string what = "Delete of " + where;
        Random random(step.b);
        for (std::size_t more = between(random, 1, 5); more > 0 && n; --more) {
            const std::size_t other = below(random, n);
            app.selectedIDs.insert(visible[other]->id);
            what += " and " + nodeName(visible, other);
        }
        app.highlight();
        app.deleteNode();
        return what;
    }
    case Kind::PasteText: {
        Random random(step.b);
        // Long pastes now and then, and none into a map already past 1,500 drawn nodes:
        // every step compares the whole map, which keeps a run's time bounded.
        const std::size_t lines = n > 1500                ? between(random, 1, 9)
                                  : below(random, 4) == 0 ? between(random, 100, 600)
                                  : below(random, 3) == 0 ? between(random, 10, 99)
                                                          : between(random, 1, 9);
        QString text;
        for (std::size_t i = 0; i < lines; ++i)
            text += QString("粘贴 %1\n").arg(i);
        auto* data = new QMimeData;
        data->setText(text);
        f.h.services.writePasteboard(data);
        const bool onCanvas = step.c % 6 == 0;
        selectOnly(app, onCanvas ? std::nullopt : std::optional<Uuid>(id));
        app.pasteNodes();
        return "paste of " + std::to_string(lines) + " lines " +
               (onCanvas ? std::string("with nothing selected") : "on " + where);
    }
    case Kind::PasteBranch: {
        // A branch of at most 150 nodes: the first node down from a random one that has few.
        const Thought* branch = visible[at];
        Random random(step.b);
        while (countNodes({*branch}) > 150)
            branch = &branch->children[below(random, branch->children.size())];
        const std::string copied = "'" + branch->text + "'";
        selectOnly(app, branch->id);
        app.copyNodes();
        const std::size_t target = step.c % n;
        selectOnly(app, visible[target]->id);
        app.pasteNodes();
        return "copy of " + copied + ", pasted on " + nodeName(visible, target);
    }
    case Kind::DropOnNode: {
        const std::size_t target = step.b % n;
        const DropPosition position =
            std::array{DropPosition::before, DropPosition::after, DropPosition::child}[step.c % 3];
        app.dropNode(id, visible[target]->id, position);
        return "drop of " + where + " " + std::array{"before", "after", "into"}[step.c % 3] + " " +
               nodeName(visible, target);
    }
    case Kind::DropOnCanvas:
        app.dropNode(id, std::nullopt, DropPosition::root);
        return "drop of " + where + " on blank canvas";
    case Kind::Fold:
    case Kind::Unfold: {
        // Unfold: a folded node where there is one.
        std::size_t chosen = at;
        if (step.kind == Kind::Unfold) {
            std::vector<std::size_t> folded;
            for (std::size_t i = 0; i < n; ++i)
                if (visible[i]->folded)
                    folded.push_back(i);
            if (!folded.empty())
                chosen = folded[step.b % folded.size()];
        }
        selectOnly(app, visible[chosen]->id);
        app.fold();
        return "折叠 / 展开 on " + nodeName(visible, chosen);
    }
    case Kind::Undo:
        app.undoAction();
        return "undo";
    case Kind::Redo:
        app.redoAction();
        return "redo";
    case Kind::Type: {
        selectOnly(app, id);
        app.focus();
        NodeField* field = app.fields.at(id);
        if (!field->editor())
            return "typing into " + where + ", which could not be edited";
        const QString typed = QString("打字 %1").arg(step.b % 1000);
        field->editor()->setPlainText(typed.left(2));
        field->editor()->setPlainText(typed);
        return "typing '" + typed.toStdString() + "' into " + where;
    }
    case Kind::SwitchRecord: {
        for (std::size_t i = 0; i < app.records.size(); ++i)
            if (app.records[i].id != app.active) {
                app.openRecord(static_cast<int>(i));
                break;
            }
        return "switch to the other record";
    }
    case Kind::Outline:
        app.toggle();
        return app.outline ? "outline view" : "map view";
    }
    return "nothing";
}

// ---- Runs

// What a run is doing, for a report when a sanitizer or a signal ends the process.
struct Running {
    std::uint64_t seed = 0;
    std::string scenario;
    std::vector<std::string> done;
};
Running running;

void reportDeath() {
    // Once: a sanitizer's report ends in an abort, which raises the signal after it.
    static bool reported = false;
    if (std::exchange(reported, true))
        return;
    std::fprintf(stderr,
                 "\nrandom drawing test died in seed %llu (%s) after these steps; run it "
                 "alone with PONDRIL_DRAWING_SEED=%llu:\n",
                 static_cast<unsigned long long>(running.seed), running.scenario.c_str(),
                 static_cast<unsigned long long>(running.seed));
    for (const std::string& step : running.done)
        std::fprintf(stderr, "  %s\n", step.c_str());
}

extern "C" void diedBySignal(int number) {
    reportDeath();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

struct Failure {
    std::size_t step = 0; // how many steps ran, the failing one included
    std::string difference;
    std::vector<std::string> done;
};

// Opens the seed's map, with a small second record, and runs `list` on it until the drawing
// first differs from a whole one.
std::optional<Failure> run(std::uint64_t seed, const std::vector<Step>& list) {
    Random random(seed);
    Scenario start = scenario(random);
    running = {seed, start.name, {}};
    MapFixture f;
    Library library;
    library.records.emplace_back(Uuid::random(), "图", std::move(start.roots), Date{20});
    Random other(seed + 1);
    Grower grower(other);
    grower.grow(between(other, 1, 300));
    library.records.emplace_back(Uuid::random(), "另一张图", grower.forest(), Date{10});
    library.active = library.records[0].id;
    f.h.writeStorageFile("library.json", encodeLibrary(library));
    App& app = f.h.launch();
    if (std::string difference = differenceFromWholeDrawing(app); !difference.empty())
        return Failure{0, "as opened: " + difference, {}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        running.done.push_back("(under way) step of kind " +
                               std::to_string(static_cast<int>(list[i].kind)));
        running.done.back() = apply(f, list[i]);
        if (std::string difference = differenceFromWholeDrawing(app); !difference.empty())
            return Failure{i + 1, difference, running.done};
    }
    return std::nullopt;
}

// The shortest list of the steps, in their order, that still fails: halves, quarters … and
// then single steps left out while the rest still fails.
std::vector<Step> shrink(std::uint64_t seed, std::vector<Step> list) {
    int replays = 0;
    for (std::size_t size = list.size() / 2; size >= 1 && replays < 400; size /= 2) {
        for (std::size_t from = 0; from < list.size() && replays < 400;) {
            std::vector<Step> shorter(list.begin(), list.begin() + static_cast<long>(from));
            const std::size_t to = std::min(list.size(), from + size);
            shorter.insert(shorter.end(), list.begin() + static_cast<long>(to), list.end());
            ++replays;
            if (auto failure = run(seed, shorter)) {
                shorter.resize(failure->step);
                list = std::move(shorter);
            } else {
                from += size;
            }
        }
    }
    return list;
}

// Every step compares the whole map, so a run on a big map takes fewer steps; every eighth
// run is long enough to fill the 80 steps of the undo history and undo past them.
std::size_t stepsFor(std::uint64_t seed, std::size_t drawn) {
    if (drawn >= 4000)
        return 12;
    if (drawn >= 1000)
        return 25;
    return seed % 8 == 0 ? 120 : 50;
}

// The sanitizers make each step many times slower: fewer runs, and shorter.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t seeds = 14;
constexpr std::size_t shorterBy = 2;
#else
constexpr std::uint64_t seeds = 36;
constexpr std::size_t shorterBy = 1;
#endif

} // namespace

TEST(RandomDrawing, EveryEditOfEveryGeneratedMapDrawsWhatAWholeDrawingDraws) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(reportDeath);
#endif
    auto previousSegv = std::signal(SIGSEGV, diedBySignal);
    auto previousAbort = std::signal(SIGABRT, diedBySignal);

    std::vector<std::uint64_t> chosen;
    if (const char* one = std::getenv("PONDRIL_DRAWING_SEED"))
        chosen.push_back(std::strtoull(one, nullptr, 10));
    else
        for (std::uint64_t seed = 1; seed <= seeds; ++seed)
            chosen.push_back(seed);
    std::size_t ran = 0;
    for (std::uint64_t seed : chosen) {
        Random random(seed);
        // The same numbers as the run's own generation draws first.
        const std::size_t drawn = visibleNodes(scenario(random).roots).size();
        const std::vector<Step> list = steps(random, stepsFor(seed, drawn) / shorterBy);
        const std::optional<Failure> failure = run(seed, list);
        if (!failure) {
            ran += list.size();
            continue;
        }
        const std::string name = running.scenario;
        std::vector<Step> failing(list.begin(), list.begin() + static_cast<long>(failure->step));
        failing = shrink(seed, failing);
        const std::optional<Failure> shortest = run(seed, failing);
        std::ostringstream report;
        report << "seed " << seed << " (" << name << ") differs after step " << failure->step
               << " of " << list.size() << ", after " << ran << " steps of earlier seeds passed.\n";
        if (shortest) {
            report << "The shortest failing list (PONDRIL_DRAWING_SEED=" << seed << "):\n";
            for (const std::string& step : shortest->done)
                report << "  " << step << "\n";
            report << shortest->difference;
        } else {
            report << failure->difference;
        }
        ADD_FAILURE() << report.str();
        break;
    }
    std::signal(SIGSEGV, previousSegv);
    std::signal(SIGABRT, previousAbort);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(nullptr);
#endif
    RecordProperty("steps", static_cast<int>(ran));
}
