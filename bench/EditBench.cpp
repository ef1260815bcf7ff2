// The edits of a big wide map as the user waits for them: the key (or the drop) and the event
// loop's pass after it, up to and including the paint of the map's viewport, in the launched
// program's window at 100 %. Each edit stands beside the same map drawn from nothing
// (BM_Edit/WholeDrawing) and laid out whole (BM_Edit/WholeLayout), so that a table shows what
// an edit costs against the whole map.
//
// Every command goes through the window's keys or the App's own commands, never the drawing's
// insides, and whatever an iteration did is undone outside the timing, so that each iteration
// starts from the same map.
#include "BenchHome.hpp"
#include "app/PaintCounter.hpp"
#include "app/ScriptedServices.hpp"
#include "editor/App.hpp"
#include "editor/MapLayout.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/SelectionCanvas.hpp"
#include "editor/Tree.hpp"
#include "platform/Popover.hpp"
#include "support/Synthetic.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace pondril;
using pondril::test::PaintCounter;

namespace {

// The program launched in a fresh HOME on one wide map, its window shown and active at the
// size the program opens with, at 100 %.
class Session {
public:
    explicit Session(Forest roots) {
        app_ = std::make_unique<App>(services_);
        delete app_->canvas;
        app_->canvas = new SelectionCanvas(app_.get());
        app_->applicationDidFinishLaunching();
        app_->window->resize(1100, 740);
        app_->window->show();
        active_ = QTest::qWaitForWindowActive(app_->window);
        app_->roots = std::move(roots);
        app_->render();
        app_->setZoom(1.0);
        paints_ = new PaintCounter(app_->scroll->viewport());
        original_ = nodes();
        settle();
        // What the program prepares while idle after its launch (the search results' rows
        // and fonts, a step a pass), done before the first edit rather than inside it.
        const auto preparing = [this] {
            if (!app_->preparedSearchPopover)
                return false;
            const auto timers = app_->preparedSearchPopover->findChildren<QTimer*>();
            return std::any_of(timers.begin(), timers.end(),
                               [](QTimer* t) { return t->isActive(); });
        };
        while (preparing())
            QCoreApplication::processEvents();
    }
    App& operator*() { return *app_; }
    App* operator->() { return app_.get(); }
    bool active() const { return active_; }

    // A key as the window's keyboard delivers it.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(app_->window->windowHandle(), key, modifiers);
    }
    void type(const QString& text) { QTest::keyClicks(app_->scroll, text); }

    // The event loop's passes after an input, up to the first repaint of the map's viewport:
    // what the input left queued, as the window's loop runs it. False when nothing painted the
    // viewport.
    // Counted from the last call of `input`: the key's own delivery may already have painted.
    bool paint() {
        for (int pass = 0; pass < 8 && paints_->paints == paintsBefore_; ++pass)
            QCoreApplication::processEvents();
        return paints_->paints > paintsBefore_;
    }
    // Marks the start of an input, for `paint`.
    void input() { paintsBefore_ = paints_->paints; }

    // The node's field gets the keyboard without editing, as after a click or a search hit.
    void select(const Uuid& id) {
        app_->selected = id;
        app_->highlight();
        app_->focusField(id);
    }

    // Everything queued done and every save written, outside the timing.
    void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        app_->flushSaves();
        QCoreApplication::processEvents();
    }

    std::size_t nodes() const { return test::countNodes(app_->roots); }
    bool original() const { return nodes() == original_; }

    // Undoes until the map holds as many nodes as it was opened with (an edit of a new node
    // may have left more than one change to undo).
    void undoBack() {
        for (int tries = 0; tries < 4 && !original(); ++tries)
            app_->undoAction();
    }

private:
    bench::BenchHome home_;
    test::ScriptedServices services_;
    std::unique_ptr<App> app_;
    PaintCounter* paints_ = nullptr;
    int paintsBefore_ = 0;
    bool active_ = false;
    std::size_t original_ = 0;
};

// The nodes the edits act on, picked the same way in every map of the same size.
struct Marks {
    Uuid measured; // the root's first child: an eighth of the map, near the top
    Uuid leaf;     // the topmost leaf
    Uuid branch;   // the topmost branch of about 100 nodes
    long branchNodes = 0;
};

Marks marksOf(const Forest& roots) {
    const Thought& measured = roots.at(0).children.at(0);
    const Uuid branch = *test::firstBranchSized(roots, 100, 120);
    return {measured.id, *test::firstBranchSized(measured.children, 1, 1), branch,
            static_cast<long>(test::countNodes({*thought(branch, roots)}))};
}

// One edit's benchmark: `prepare` sets the map up outside the timing, `edit` is timed with the
// paint after it, `restore` brings the map back outside the timing. `change` is how many nodes
// the edit adds (negative: removes), `check` what else it must have done; both are checked
// after every iteration.
using Step = std::function<void(Session&, const Marks&)>;
struct Edit {
    Step prepare;
    Step edit;
    Step restore;
    std::function<long(const Marks&)> change = [](const Marks&) {
        return 0L;
    };
    std::function<bool(Session&, const Marks&)> check = [](Session&, const Marks&) {
        return true;
    };
};

std::function<long(const Marks&)> nodesChanged(long change) {
    return [change](const Marks&) {
        return change;
    };
}

void runEdit(benchmark::State& state, const Edit& edit) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Session session(test::wideForest(size));
    if (!session.active()) {
        state.SkipWithError("the window did not become active");
        return;
    }
    const Marks marks = marksOf(session->roots);
    for (auto _ : state) {
        state.PauseTiming();
        if (edit.prepare)
            edit.prepare(session, marks);
        session.settle();
        const std::size_t before = session.nodes();
        session.input();
        state.ResumeTiming();

        edit.edit(session, marks);
        const bool painted = session.paint();

        state.PauseTiming();
        const long changed = static_cast<long>(session.nodes()) - static_cast<long>(before);
        const bool done = changed == edit.change(marks) && edit.check(session, marks);
        if (edit.restore)
            edit.restore(session, marks);
        session.settle();
        const bool restored = session.original();
        state.ResumeTiming();
        if (!painted || !done || !restored) {
            const std::string what = std::string(painted ? "" : " painted nothing") +
                                     (done ? "" : " did not do what it should") +
                                     (restored ? "" : " did not come back");
            state.SkipWithError(("the edit" + what).c_str());
            break;
        }
    }
    state.counters["nodes"] = static_cast<double>(session.nodes());
    state.counters["branch"] = static_cast<double>(marks.branchNodes);
}

void undo(Session& session, const Marks&) {
    session->undoAction();
}

void undoBack(Session& session, const Marks&) {
    session.undoBack();
}

// A new node made by `key` on the node `at`, its empty field being edited.
Step made(Qt::Key key, Uuid Marks::*at) {
    return [key, at](Session& session, const Marks& marks) {
        session.select(marks.*at);
        session.key(key);
    };
}

void deleted(Session& session, const Marks& marks) {
    session.select(marks.leaf);
    session.key(Qt::Key_Delete);
}

void pressUndo(Session& session, const Marks&) {
    session.key(Qt::Key_Z, Qt::ControlModifier);
}

void pressRedo(Session& session, const Marks&) {
    session.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// Every benchmark here runs on the same two sizes of map.
benchmark::internal::Benchmark* sized(benchmark::internal::Benchmark* benchmark) {
    return benchmark->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

// A fixed number of iterations: setting a big map up again and bringing it back outside the
// timing costs far more than a cheap edit, so that timing them until the edits alone add up to
// the usual half second would take minutes.
constexpr benchmark::IterationCount editIterations = 10;

void registerEdit(const std::string& name, const Edit& edit) {
    sized(benchmark::RegisterBenchmark(("BM_Edit/" + name).c_str(), runEdit, edit))
        ->Iterations(editIterations);
}

// The three edits of one key (Tab: a new child of the measured node, Return: a new sibling of
// it, Delete: the topmost leaf gone): the key, its undo and the redo of that undo. Before the
// undo, `afterKey` does what the user does next (types into a new node and takes the typing
// back), so that the undo is the one of the key.
void registerKey(const std::string& name, const Step& key, long change, const Step& afterKey) {
    const Step keyed = [key, afterKey](Session& session, const Marks& marks) {
        key(session, marks);
        afterKey(session, marks);
    };
    const Step undone = [keyed](Session& session, const Marks& marks) {
        keyed(session, marks);
        pressUndo(session, marks);
    };
    registerEdit(name, Edit{nullptr, key, undoBack, nodesChanged(change)});
    registerEdit(name + "-CtrlZ", Edit{keyed, pressUndo, undoBack, nodesChanged(-change)});
    registerEdit(name + "-CtrlShiftZ", Edit{undone, pressRedo, undoBack, nodesChanged(change)});
}

// The text of the measured node's last child.
std::string lastChildText(Session& session, const Marks& marks) {
    const std::optional<Thought> measured = thought(marks.measured, session->roots);
    return measured && !measured->children.empty() ? measured->children.back().text : "?";
}

// The same map drawn from nothing: a fresh launch's first drawing and its paint.
void BM_WholeDrawing(benchmark::State& state) {
    const Forest roots = test::wideForest(static_cast<std::size_t>(state.range(0)));
    std::size_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>(Forest{});
        Session& fresh = *session;
        fresh->roots = roots;
        fresh.settle();
        fresh.input();
        state.ResumeTiming();

        fresh->render();
        const bool painted = fresh.paint();

        state.PauseTiming();
        nodes = session->nodes();
        session.reset();
        state.ResumeTiming();
        if (!painted) {
            state.SkipWithError("the drawing painted nothing");
            break;
        }
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}

// The same map laid out whole, without drawing.
void BM_WholeLayout(benchmark::State& state) {
    const Forest roots = test::wideForest(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(layoutMap(roots, false));
    state.counters["nodes"] = static_cast<double>(test::countNodes(roots));
}

int registerEdits() {
    sized(benchmark::RegisterBenchmark("BM_Edit/WholeDrawing", BM_WholeDrawing))->Iterations(5);
    sized(benchmark::RegisterBenchmark("BM_Edit/WholeLayout", BM_WholeLayout));
    const Step typedThenUndone = [](Session& session, const Marks& marks) {
        session.type("abc");
        pressUndo(session, marks);
    };
    registerKey("Tab", made(Qt::Key_Tab, &Marks::measured), 1, typedThenUndone);
    registerKey("Return", made(Qt::Key_Return, &Marks::measured), 1, typedThenUndone);
    registerKey("Delete", deleted, -1, [](Session&, const Marks&) {});
    // Three letters typed into a new child of the measured node; the undo takes them back as
    // one change of its text. A typed letter beside it is what the undo compares with.
    const Step typed = [](Session& session, const Marks& marks) {
        made(Qt::Key_Tab, &Marks::measured)(session, marks);
        session.type("abc");
    };
    registerEdit("Letter", Edit{made(Qt::Key_Tab, &Marks::measured),
                                [](Session& session, const Marks&) { session.key(Qt::Key_A); },
                                undoBack, nodesChanged(0),
                                [](Session& session, const Marks& marks) {
                                    return lastChildText(session, marks) == "a";
                                }});
    registerEdit("Typing-CtrlZ", Edit{typed, pressUndo, undoBack, nodesChanged(0),
                                      [](Session& session, const Marks& marks) {
                                          return lastChildText(session, marks).empty();
                                      }});
    // The branch copied, then pasted into the measured node as its last child.
    registerEdit("Paste", Edit{[](Session& session, const Marks& marks) {
                                   session.select(marks.branch);
                                   session.key(Qt::Key_C, Qt::ControlModifier);
                                   session.select(marks.measured);
                               },
                               [](Session& session, const Marks&) {
                                   session.key(Qt::Key_V, Qt::ControlModifier);
                               },
                               undo,
                               [](const Marks& marks) {
                                   return marks.branchNodes;
                               }});
    // The branch let go over blank canvas, as its drag ends there: it becomes the last root.
    registerEdit("Drop",
                 Edit{[](Session& session, const Marks& marks) { session.select(marks.branch); },
                      [](Session& session, const Marks& marks) {
                          session->dragNode(marks.branch, QPointF(-1e6, -1e6), true);
                      },
                      undo, nodesChanged(0),
                      [](Session& session, const Marks& marks) {
                          return session->roots.back().id == marks.branch;
                      }});
    return 0;
}

const int registered = registerEdits();

} // namespace
