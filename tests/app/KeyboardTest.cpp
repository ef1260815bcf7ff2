// Real key presses through the window, for each thing that can hold the keyboard.
#include "MapFixture.hpp"

#include "editor/FieldEditor.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

// The four places that can hold the keyboard: a selected node field, that field's text being
// edited, the canvas scroll view with no focus item, and the search field.
enum class Holder { Field, Editing, Canvas, Search };

// Gives a label for failure messages; the last return is reached only for a value outside the
// enum.
const char* name(Holder holder) {
    switch (holder) {
    case Holder::Field:
        return "field";
    case Holder::Editing:
        return "editing";
    case Holder::Canvas:
        return "canvas";
    case Holder::Search:
        return "search";
    }
    return "";
}

// Waits until the window is active, because key clicks go to the window handle and reach the focus
// widget only in the active window; a timeout is recorded as a failure, but the app is still
// returned.
App& openActive(MapFixture& x, Forest roots) {
    App& app = x.open(std::move(roots));
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.window));
    return app;
}

// Gives the keyboard to `holder`, with `id` selected for the node holders.
void hold(App& app, Holder holder, const Uuid& id) {
    // The selection is set for every holder, so keys that act on the selected node still have one
    // when the canvas or search field holds the keyboard.
    app.selected = id;
    switch (holder) {
    case Holder::Field:
        ASSERT_TRUE(app.focusField(id));
        break;
    case Holder::Editing:
        // focus() starts editing the selected node; the assert stops the test before any key is
        // sent if editing did not begin.
        app.focus();
        ASSERT_TRUE(app.fields.at(id)->isEditing());
        break;
    case Holder::Canvas:
        app.scroll->setFocus();
        // Clearing the scene's focus item makes the scroll view itself the receiver, not one of
        // its fields.
        app.canvas->setFocusItem(nullptr);
        break;
    case Holder::Search:
        app.search->setFocus();
        break;
    }
    // Lets the focus changes take effect before the first key arrives.
    QApplication::processEvents();
}

// Sending to the window handle, not a widget, makes the key take the real route through the
// application's key monitor to whatever holds the focus.
void key(App& app, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(app.window->windowHandle(), k, modifiers);
}

// The key presses that got past the application's key monitor to one widget.
struct KeySpy : QObject {
    explicit KeySpy(QWidget* widget) : target(widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // Counts only spontaneous presses, which come from the window system the way QTest's
        // window clicks do; events sent from code are ignored.
        if (event->type() == QEvent::KeyPress && event->spontaneous()) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Bare modifier presses are skipped, so a chord such as Control-C counts once instead
            // of twice.
            if (k->key() != Qt::Key_Control && k->key() != Qt::Key_Meta &&
                k->key() != Qt::Key_Shift && k->key() != Qt::Key_Alt)
                ++passed;
        }
        // The filter never swallows the event; it only counts it.
        return false;
    }
    QPointer<QWidget> target;
    int passed = 0;
};

} // namespace

TEST(Keyboard, TabReturnShiftTabAndDeleteActOnTheSelectedNode) {
    struct Case {
        const char* select;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The shape after the key, where "_" is the new empty node that the adds check looks for.
        const char* expected;
        bool whileEditing; // also with the node's text being edited
        bool adds;         // a new empty node is selected and edited
    };
    // Worked cases on A(B),C(D,E): Tab adds an empty child after B, Return adds an empty sibling
    // after A, Shift-Tab lifts D out of C to follow it, and Delete or Backspace removes D.
    // ControlModifier is the Command key on macOS in Qt.
    const std::vector<Case> cases = {
        {"A", Qt::Key_Tab, Qt::NoModifier, "A(B,_),C(D,E)", true, true},
        {"A", Qt::Key_Tab, Qt::AltModifier, "A(B,_),C(D,E)", false, true},
        {"A", Qt::Key_Return, Qt::NoModifier, "A+(B),_,C(D,E)", true, true},
        {"A", Qt::Key_Return, Qt::MetaModifier, "A+(B),_,C(D,E)", false, true},
        {"D", Qt::Key_Backtab, Qt::ShiftModifier, "A+(B),C(E),D", true, false},
        {"D", Qt::Key_Delete, Qt::NoModifier, "A+(B),C(E)", false, false},
        {"D", Qt::Key_Backspace, Qt::NoModifier, "A+(B),C(E)", false, false},
        // Only Command turns the structural keys off.
        {"A", Qt::Key_Return, Qt::ControlModifier, "A+(B),C(D,E)", false, false},
        {"A", Qt::Key_Tab, Qt::ControlModifier, "A+(B),C(D,E)", false, false},
    };
    for (const Case& c : cases)
        for (Holder holder : {Holder::Field, Holder::Editing}) {
            // Cases marked false run only with the field selected, because those keys have other
            // meanings inside a text editor, for example Backspace deleting characters.
            if (holder == Holder::Editing && !c.whileEditing)
                continue;
            // A fresh fixture each run, so every case starts from the same tree.
            MapFixture x;
            App& app = openActive(
                x, {x.node("A", {x.node("B")}, true), x.node("C", {x.node("D"), x.node("E")})});
            hold(app, holder, x.id[c.select]);
            key(app, c.key, c.modifiers);
            const std::string what =
                std::string(c.select) + " key " + std::to_string(c.key) + " " + name(holder);
            EXPECT_EQ(x.shape(), c.expected) << what;
            // An added node must be both selected and already being edited, so the next typed keys
            // land in it.
            if (c.adds) {
                ASSERT_TRUE(app.selected) << what;
                EXPECT_EQ(thought(*app.selected, app.roots)->text, "") << what;
                EXPECT_TRUE(app.fields.at(*app.selected)->isEditing()) << what;
            }
        }
}

TEST(Keyboard, DeleteGivesTheFirstRootsFieldTheKeyboard) {
    MapFixture x;
    App& app = openActive(x, {x.node("A"), x.node("C", {x.node("D")})});
    hold(app, Holder::Field, x.id["C"]);
    // Deleting the selected root moves the keyboard to the scroll view and makes the first root's
    // field the focus item, without opening its text.
    key(app, Qt::Key_Delete);
    EXPECT_EQ(x.shape(), "A");
    EXPECT_EQ(QApplication::focusWidget(), app.scroll);
    EXPECT_EQ(app.canvas->focusItem(), app.fields.at(x.id["A"]));
    EXPECT_FALSE(app.fields.at(x.id["A"])->isEditing());
}

TEST(Keyboard, TypingWritesTheNodeAndSavesOnceAQuarterSecondAfterTheLastKey) {
    MapFixture x;
    App& app = openActive(x, {x.node("x")});
    // Editing begins with the whole text selected, so the first key replaces "x".
    hold(app, Holder::Editing, x.id["x"]); // the whole text selected
    QElapsedTimer sinceLastKey;
    for (char c : std::string("abc")) {
        // Started before the key: the save's quarter second starts while the key is handled.
        sinceLastKey.start();
        QTest::keyClick(app.window->windowHandle(), c);
    }
    // Each key changes the node at once, yet the whole run of typing adds only one undo snapshot.
    EXPECT_EQ(app.roots[0].text, "abc");
    EXPECT_EQ(app.history.size(), 1u); // one snapshot for the whole edit
    // The status reads as saving while storage still holds the old text, so the write is delayed.
    EXPECT_EQ(x.status(), "正在保存…");
    EXPECT_EQ(x.stored()[0].text, "x");
    // Written once, when the quarter second after the last key is over.
    while (x.stored()[0].text == "x" && sinceLastKey.elapsed() < 3000)
        QTest::qWait(10);
    // At least 250 ms passed since the last key: each key restarted the delay, so one write covers
    // all three.
    EXPECT_GE(sinceLastKey.elapsed(), 250);
    EXPECT_EQ(x.stored()[0].text, "abc");
    EXPECT_NE(x.status(), "正在保存…");
    // The delayed save does not end the editing.
    EXPECT_TRUE(app.fields.at(x.id["x"])->isEditing());
}

// Trace: "q" replaces A, Tab adds a child that takes "w", Return adds an empty sibling of w, and
// Shift-Tab lifts that empty node out to follow q. No key inserts a tab or newline into the text.
TEST(Keyboard, ReturnTabAndShiftTabWhileEditingNeverEnterTheText) {
    MapFixture x;
    App& app = openActive(x, {x.node("A")});
    hold(app, Holder::Editing, x.id["A"]);
    QTest::keyClick(app.window->windowHandle(), 'q');
    key(app, Qt::Key_Tab);
    QTest::keyClick(app.window->windowHandle(), 'w');
    key(app, Qt::Key_Return);
    EXPECT_EQ(x.shape(), "q(w,_)");
    key(app, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(x.shape(), "q(w),_");
}

TEST(Keyboard, CopyAndPasteKeysFollowTheFocusHolder) {
    struct Case {
        Holder holder;
        Qt::KeyboardModifiers modifiers;
        bool passes;     // reaches the focused widget
        bool copiesText; // the selected node text is on the clipboard
    };
    // Only Control-C while editing reaches the scroll view, where the editor copies the text
    // itself. Meta-C while editing is taken by the key monitor but still copies the text. Outside
    // editing neither chord passes, and the branch clipboard takes it.
    const std::vector<Case> cases = {
        {Holder::Editing, Qt::ControlModifier, true, true},
        {Holder::Editing, Qt::MetaModifier, false, true},
        {Holder::Field, Qt::ControlModifier, false, false},
        {Holder::Field, Qt::MetaModifier, false, false},
        {Holder::Canvas, Qt::ControlModifier, false, false},
    };
    for (const Case& c : cases) {
        MapFixture x;
        App& app = openActive(x, {x.node("文字")});
        hold(app, c.holder, x.id["文字"]);
        // A known clipboard value shows whether the copy replaced it.
        QGuiApplication::clipboard()->setText("before");
        // The spy watches the scroll view because scene items get their keys through that widget.
        KeySpy spy(app.scroll);
        key(app, Qt::Key_C, c.modifiers);
        const std::string what =
            std::string(name(c.holder)) + " " + std::to_string(c.modifiers.toInt());
        EXPECT_EQ(spy.passed, c.passes ? 1 : 0) << what;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copiesText ? "文字" : "before") << what;
        // Paste is tried only outside editing; it must be taken by the branch clipboard, which
        // adds the copied branch under the selected node.
        if (c.holder != Holder::Editing) {
            key(app, Qt::Key_V, c.modifiers);
            EXPECT_EQ(spy.passed, 0) << what; // the branch clipboard's
        }
        // Outside a text editor the keys reach the branch clipboard: the copied branch comes
        // back as a child of the selected node.
        EXPECT_EQ(x.shape(), c.holder == Holder::Editing ? "文字" : "文字(文字)") << what;
    }
}

TEST(Keyboard, UndoRedoAndSaveKeys) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int historyChange; // undo -1, redo +1
        bool saves;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // Z undoes and Shift-Z redoes with either Control or Meta, and S saves with Control, Meta or
    // Meta-Shift; Control-Shift-S does not save.
    const std::vector<Case> cases = {
        {Qt::Key_Z, Qt::ControlModifier, -1, true},
        {Qt::Key_Z, Qt::MetaModifier, -1, true},
        {Qt::Key_Z, Qt::ControlModifier | shift, 1, true},
        {Qt::Key_Z, Qt::MetaModifier | shift, 1, true},
        {Qt::Key_S, Qt::ControlModifier, 0, true},
        {Qt::Key_S, Qt::MetaModifier, 0, true},
        {Qt::Key_S, Qt::MetaModifier | shift, 0, true}, // Control-S by key position
        {Qt::Key_S, Qt::ControlModifier | shift, 0, false},
    };
    for (const Case& c : cases)
        for (Holder holder : {Holder::Canvas, Holder::Editing}) {
            MapFixture x;
            App& app = openActive(x, {x.node("A")});
            app.selected = x.id["A"];
            // Two snapshots each way, so that a key acting twice shows.
            for (int i = 0; i < 4; ++i)
                app.addChild();
            app.undoAction();
            app.undoAction();
            hold(app, holder, x.id["A"]);
            // The text is changed directly, with no snapshot and no delayed save, so only an
            // explicit save can write "unsaved" to storage.
            app.roots[0].text = "unsaved";
            key(app, c.key, c.modifiers);
            const std::string what = std::to_string(c.key) + " " +
                                     std::to_string(c.modifiers.toInt()) + " " + name(holder);
            EXPECT_EQ(app.history.size(), 2u + c.historyChange) << what;
            EXPECT_EQ(app.future.size(), 2u - c.historyChange) << what;
            // Storage is checked only for the save cases, since undo and redo replace the roots.
            if (c.historyChange == 0) {
                EXPECT_EQ(x.stored()[0].text, c.saves ? "unsaved" : "A") << what;
            }
        }
}

TEST(Keyboard, CommandFFocusesTheSearchFieldAndShiftedLettersPass) {
    MapFixture x;
    App& app = openActive(x, {x.node("A")});
    hold(app, Holder::Canvas, x.id["A"]);
    // Control-Shift-F must leave the focus on the scroll view; only Control-F moves it to the
    // search field.
    key(app, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), app.scroll);
    key(app, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), app.search);
    // The search field is a text editor: structural keys reach it.
    QTest::keyClicks(app.search, "ab");
    // Backspace deletes a search character and leaves the map's nodes alone.
    key(app, Qt::Key_Backspace);
    EXPECT_EQ(app.search->text(), "a");
    EXPECT_EQ(x.shape(), "A");
}

TEST(Keyboard, PreviewRefusesDeleteReturnTabAndPasteEverywhere) {
    for (Holder holder : {Holder::Field, Holder::Editing, Holder::Canvas, Holder::Search}) {
        MapFixture x;
        App& app = openActive(x, {x.node("A", {x.node("B")})});
        // A deletedPath makes the app preview a deleted record.
        app.deletedPath = x.h.storage() / "RecentlyDeleted" / "x.json";
        app.render(); // read-only fields
        hold(app, holder, x.id["A"]);
        if (holder == Holder::Search) {
            app.search->setText("xy");
            // Moves the cursor to the end, so a Backspace that got through would remove the "y".
            app.search->end(false);
        }
        QGuiApplication::clipboard()->setText("zz");
        // A copy of the library file's bytes, compared afterwards to prove that nothing was
        // written.
        const std::string file = x.h.readLibraryFile();
        for (Qt::Key k : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab})
            key(app, k);
        key(app, Qt::Key_Backtab, Qt::ShiftModifier);
        key(app, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(x.shape(), "A(B)") << name(holder);
        EXPECT_TRUE(app.history.empty()) << name(holder);
        EXPECT_EQ(x.h.readLibraryFile(), file) << name(holder);
        if (holder == Holder::Search) {
            EXPECT_EQ(app.search->text(), "xy");
        }
        // In preview, copying a branch still counts as allowed, so Control-C is taken by the
        // branch clipboard and never reaches the view.
        if (holder == Holder::Field) {
            // Copying branches stays allowed: Command-C goes to the branch clipboard.
            KeySpy spy(app.scroll);
            key(app, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(spy.passed, 0);
        }
    }
}

TEST(Keyboard, KeysPassWhileAnotherWindowHasTheKeyboard) {
    MapFixture x;
    App& app = openActive(x, {x.node("A")});
    hold(app, Holder::Field, x.id["A"]);
    QWidget panel;
    auto* edit = new QLineEdit("xy", &panel);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    edit->setFocus();
    edit->end(false);
    // With the other window active, Backspace and Return go to its line edit: one character is
    // removed and the map keeps its shape.
    QTest::keyClick(panel.windowHandle(), Qt::Key_Backspace);
    QTest::keyClick(panel.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(edit->text(), "x");
    EXPECT_EQ(x.shape(), "A");
    // Command-Z is the line edit's own undo here, not the map's.
    app.addChild();
    QTest::keyClick(panel.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "xy");
    EXPECT_EQ(x.shape(), "A(_)");
}

TEST(Keyboard, BeginningToEditSelectsTheNodeAndTakesOneSnapshot) {
    MapFixture x;
    App& app = openActive(x, {x.node("A"), x.node("B")});
    app.selected = x.id["A"];
    // Editing B replaces the selection of A with B alone and takes one snapshot.
    app.controlTextDidBeginEditing(*app.fields.at(x.id["B"]));
    EXPECT_EQ(app.selectedIDs, std::set<Uuid>{x.id["B"]});
    EXPECT_EQ(app.history.size(), 1u);
    // A field that is not on the map clears the selection and still takes a snapshot.
    NodeField stray(QRectF(0, 0, 10, 10));
    app.controlTextDidBeginEditing(stray);
    EXPECT_FALSE(app.selected);
    EXPECT_TRUE(app.selectedIDs.empty());
    EXPECT_EQ(app.history.size(), 2u);
    // A text change from that stray field leaves the map untouched.
    app.controlTextDidChange(stray);
    EXPECT_EQ(x.shape(), "A,B");
}
