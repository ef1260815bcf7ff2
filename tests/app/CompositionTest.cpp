// Text composed through an input method ("zhong" shown as 中 before it is chosen) while a
// command redraws the map or moves the keyboard: it reaches the text it was typed into, once.
#include "CanvasEvents.hpp"
#include "HoldsKeyboard.hpp"
#include "MapFixture.hpp"

#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/Tree.hpp"
#include "materials/MaterialsController.hpp"
#include "materials/NodeDetailButton.hpp"
#include "materials/NoteEditor.hpp"
#include "platform/Popover.hpp"

#include <QFontMetricsF>
#include <QImage>
#include <QInputMethod>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace pondril;
using pondril::test::MapFixture;
using pondril::test::Pointer;

namespace {

// The open record "图" holding 根(甲) and 乙, with 甲 edited and its caret at the end; a second
// record "别处" beside it.
struct Composing : MapFixture {
    App& start() {
        Library library;
        library.records.emplace_back(Uuid::random(), "图",
                                     Forest{node("根", {node("甲")}), node("乙")}, Date{20});
        library.records.emplace_back(Uuid::random(), "别处", Forest{node("X")}, Date{10});
        library.active = library.records[0].id;
        h.writeStorageFile("library.json", encodeLibrary(library));
        App& app = h.launch();
        EXPECT_TRUE(QTest::qWaitForWindowActive(app.window));
        edit("甲");
        return app;
    }
    // Edits the node's text with the caret at its end, as End after a double click leaves it.
    void edit(const std::string& name) {
        app().selected = id.at(name);
        app().focus();
        EXPECT_TRUE(app().fields.at(id.at(name))->isEditing());
        key(Qt::Key_End);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(app().window->windowHandle(), k, modifiers);
    }
    void click(const QString& title) {
        for (QPushButton* button : app().window->findChildren<QPushButton*>())
            if (button->text().endsWith(title)) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << title.toStdString();
    }
    // The node's text in the map, on its card (when drawn) and in library.json must agree.
    void expectText(const std::string& name, const std::string& text, const std::string& step) {
        if (app().pendingSave) // typing saves a moment later
            app().save();
        h.finishSaves();
        const Uuid& node = id.at(name);
        std::optional<Thought> stored;
        for (const Record& record : decodeLibrary(h.readLibraryFile()).records)
            if (!stored)
                stored = thought(node, record.roots);
        ASSERT_TRUE(stored) << step;
        EXPECT_EQ(stored->text, text) << step << ": library.json";
        if (std::optional<Thought> live = thought(node, app().roots)) {
            EXPECT_EQ(live->text, text) << step << ": the map";
            if (auto field = app().fields.find(node); field != app().fields.end())
                EXPECT_EQ(field->second->stringValue().toStdString(), text) << step << ": card";
        }
    }
};

// Presses the materials button under the node, and waits for its panel to have the keyboard:
// the panel's note, or null when the panel did not open.
NoteEditor* openNote(App& app, const Uuid& node) {
    const QPointF below = app.fields.at(node)->frame().bottomLeft();
    for (auto* button : pondril::test::canvasItems<NodeDetailButton>(app))
        if (button->frame().topLeft() == below)
            button->invoke();
    if (!app.materialsController || !app.materialsPopover)
        return nullptr;
    app.materialsPopover->activateWindow();
    if (!QTest::qWaitFor(
            [&] { return QGuiApplication::focusWindow() == app.materialsPopover->windowHandle(); }))
        return nullptr;
    return app.materialsController->editor;
}

} // namespace

// Each command arrives while 中 is composed after 甲: the card, the map and library.json hold
// "甲中" after it, typing goes on from there, and one undo takes back the command (a snapshot
// taken before it holds 中) or, for commands that change no node, the committed text.
TEST(Composition, EveryCommandKeepsWhatWasComposed) {
    struct Case {
        const char* command;
        std::function<void(Composing&)> act;
        const char* afterUndo; // the shape of the map after one undo
    };
    const Case cases[] = {
        {"Shift-Tab", [](Composing& x) { x.key(Qt::Key_Backtab, Qt::ShiftModifier); },
         "根(甲中),乙"},
        {"Tab", [](Composing& x) { x.key(Qt::Key_Tab); }, "根(甲中),乙"},
        {"Return", [](Composing& x) { x.key(Qt::Key_Return); }, "根(甲中),乙"},
        {"折叠 / 展开", [](Composing& x) { x.click("折叠 / 展开"); }, "根(甲中),乙"},
        {"切换视图", [](Composing& x) { x.click("切换视图"); }, "根(甲),乙"},
        {"显示整张图", [](Composing& x) { x.click("显示整张图"); }, "根(甲),乙"},
        {"＋", [](Composing& x) { x.click("＋"); }, "根(甲),乙"},
        {"a press on another node",
         [](Composing& x) {
             Pointer pointer(x.app());
             const QPointF other = x.app().fields.at(x.id.at("乙"))->frame().center();
             pointer.press(other);
             pointer.release(other);
             EXPECT_EQ(x.app().selected, x.id.at("乙"));
         },
         "根(甲),乙"},
    };
    using InputMethod = pondril::test::ScriptedServices::InputMethod;
    for (InputMethod im : {InputMethod::IBus, InputMethod::Fcitx})
        for (const Case& c : cases) {
            const std::string what =
                std::string(im == InputMethod::IBus ? "IBus, " : "Fcitx 5, ") + c.command;
            Composing x;
            x.h.services.inputMethod = im;
            App& app = x.start();
            x.h.services.compose("中");
            c.act(x);
            x.expectText("甲", "甲中", what);

            x.edit("甲");
            x.h.services.compose("你好");
            x.h.services.chooseComposition(); // the Space that chooses it
            x.expectText("甲", "甲中你好", what + ", then 你好");

            app.undoAction(); // the typing after the command
            app.undoAction();
            EXPECT_EQ(x.shape(), c.afterUndo) << what;
        }
}

// A composition cancelled with Escape, or by erasing its letters, leaves the text as it was
// through every later commit: the one Qt asks for as the keyboard moves, the commands that
// commit before they redraw, and the next phrase chosen.
TEST(Composition, ACancelledCompositionNeverComesBack) {
    const struct {
        const char* command;
        std::function<void(Composing&)> act;
    } cases[] = {
        {"a press on blank canvas",
         [](Composing& x) {
             Pointer pointer(x.app());
             const QPointF blank =
                 x.app().fields.at(x.id.at("乙"))->frame().bottomRight() + QPointF(200, 200);
             pointer.press(blank);
             pointer.release(blank);
         }},
        {"a press on another node",
         [](Composing& x) {
             Pointer pointer(x.app());
             const QPointF other = x.app().fields.at(x.id.at("乙"))->frame().center();
             pointer.press(other);
             pointer.release(other);
         }},
        {"折叠 / 展开",
         [](Composing& x) {
             x.click("折叠 / 展开");
         }},
        {"Tab",
         [](Composing& x) {
             x.key(Qt::Key_Tab);
         }},
        {"Return",
         [](Composing& x) {
             x.key(Qt::Key_Return);
         }},
    };
    const struct {
        const char* how;
        std::vector<const char*> steps; // what the input method showed before it was cancelled
    } cancels[] = {
        {"Escape", {"z", "在", "中"}},
        {"the letters erased", {"z", "在"}},
    };
    for (const auto& cancel : cancels)
        for (const auto& c : cases) {
            const std::string what = std::string(cancel.how) + ", then " + c.command;
            Composing x;
            App& app = x.start();
            for (const char* step : cancel.steps)
                x.h.services.compose(QString::fromUtf8(step));
            x.h.services.cancelComposition();
            QCoreApplication::processEvents();
            x.h.services.commitComposition(); // Qt's own, as the keyboard moves
            c.act(x);
            x.expectText("甲", "甲", what);

            x.edit("甲");
            x.h.services.compose("你好");
            x.h.services.chooseComposition();
            x.expectText("甲", "甲你好", what + ", then 你好");
            EXPECT_EQ(x.shape().find("中"), std::string::npos) << what << ": " << x.shape();
            (void)app;
        }
}

// The search field and the note drop a cancelled composition too: Escape, then the commit Qt
// asks for as the keyboard moves, then the next phrase chosen.
TEST(Composition, TheSearchFieldAndTheNoteDropACancelledComposition) {
    auto cancelThenType = [](Composing& x, QWidget* field) {
        field->setFocus();
        ASSERT_TRUE(pondril::test::holdsKeyboard(field));
        x.h.services.compose("z");
        x.h.services.compose("中");
        x.h.services.cancelComposition();
        QCoreApplication::processEvents();
        x.h.services.commitComposition();
        x.h.services.compose("你好");
        x.h.services.chooseComposition();
    };
    {
        Composing x;
        App& app = x.start();
        cancelThenType(x, app.search);
        EXPECT_EQ(app.search->text().toStdString(), "你好") << "the search field";
    }
    Composing x;
    App& app = x.start();
    NoteEditor* note = openNote(app, x.id.at("乙"));
    ASSERT_TRUE(note);
    cancelThenType(x, note);
    EXPECT_EQ(note->toPlainText().toStdString(), "你好") << "the note";
}

// An open composition shows in an empty field in place of its placeholder.
TEST(Composition, AComposedEmptyFieldHidesItsPlaceholder) {
    Composing x;
    App& app = x.start();
    x.key(Qt::Key_Tab); // a new empty child of 甲, edited
    ASSERT_TRUE(app.selected);
    NodeField* field = app.fields.at(*app.selected);
    ASSERT_TRUE(field->isEditing());
    ASSERT_FALSE(field->placeholder().isEmpty());
    auto painted = [&] {
        QImage image(field->boundingRect().size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        field->paint(&painter, &option, nullptr);
        return image;
    };
    const QImage withPlaceholder = painted();
    x.h.services.compose("中");
    const QImage composing = painted();
    const QString placeholder = field->placeholder();
    field->setPlaceholder(QString());
    EXPECT_EQ(composing, painted()) << "the placeholder shows through the composition";
    EXPECT_NE(withPlaceholder, painted());
    field->setPlaceholder(placeholder);
    x.h.services.cancelComposition();
    EXPECT_EQ(painted(), withPlaceholder) << "the placeholder came not back after the composition";
}

// The input method places its candidate window under the caret it is given: at every zoom the
// caret is at least a pixel wide and a line high, on the edited card.
TEST(Composition, TheCaretGivenToTheInputMethodIsNeverEmpty) {
    for (double zoom : {0.1, 0.13, 0.2, 0.5, 1.0, 3.0}) {
        Composing x;
        App& app = x.start();
        app.setZoom(zoom);
        x.edit("甲");
        QCoreApplication::processEvents();
        const QRect caret = QGuiApplication::inputMethod()->cursorRectangle().toRect();
        EXPECT_TRUE(caret.isValid()) << zoom;
        EXPECT_GE(caret.width(), 1) << zoom;
        const NodeField* field = app.fields.at(x.id.at("甲"));
        const qreal line = QFontMetricsF(field->font()).height();
        EXPECT_GE(caret.height(), std::floor(line * zoom)) << zoom;
        const QPoint card = app.scroll->viewport()->mapTo(
            app.window, app.scroll->mapFromScene(field->frame().center()));
        const QPoint at = caret.center(); // in the window, as the input method reads it
        EXPECT_LE(std::abs(at.y() - card.y()), std::max(4.0, field->frame().height() * zoom))
            << zoom;
    }
}

// Opening another record from the sidebar stores what was composed in the record it leaves.
TEST(Composition, AnotherRecordOpensAfterTheCompositionIsStored) {
    Composing x;
    App& app = x.start();
    x.h.services.compose("中");
    x.click("别处");
    ASSERT_EQ(app.roots.at(0).text, "X");
    x.expectText("甲", "甲中", "another record");
}

// Each step of a composition in the note changes the editor's display, not its text: only the
// committed phrase is a change, with one undo snapshot and one save.
TEST(Composition, ANoteChangesOncePerCommittedPhrase) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    NoteEditor* note = openNote(app, x.id["A"]);
    ASSERT_TRUE(note);
    note->setFocus();
    ASSERT_TRUE(pondril::test::holdsKeyboard(note));

    const std::size_t snapshots = app.history.size();
    const auto saves = app.lastSave.serial;
    const std::vector<std::vector<const char*>> phrases = {
        {"n", "你", "你h", "你哈", "你好"},
        {"z", "在", "中", "中w", "中文"},
    };
    for (const auto& steps : phrases) {
        for (const char* step : steps)
            x.h.services.compose(QString::fromUtf8(step));
        x.h.services.chooseComposition(); // the Space that chooses the phrase
    }
    EXPECT_EQ(note->toPlainText().toStdString(), "你好中文");
    EXPECT_EQ(app.history.size(), snapshots + 2);
    EXPECT_EQ(app.lastSave.serial, saves + 2);
    x.h.finishSaves();
    EXPECT_EQ(thought(x.id["A"], x.stored())->note, "你好中文");

    app.undoAction();
    EXPECT_EQ(thought(x.id["A"], app.roots)->note, "你好");
}
