// A node's text field while it is edited: one line of plain text, inside its box, with real
// key presses through the window.
#include "CanvasEvents.hpp"
#include "MapFixture.hpp"

#include "editor/FieldEditor.hpp"
#include "editor/FieldText.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "materials/NoteEditor.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGraphicsScene>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

// Rich text as a browser or word processor offers it: bold type, two paragraphs and a picture
// on the local disk, with or without a plain-text form beside it.
QMimeData* richData(bool withPlainText) {
    auto* data = new QMimeData;
    data->setHtml("<b>Bold</b><p>para2<img src=\"file:///tmp/pondril-picture.png\"> tail</p>");
    if (withPlainText)
        data->setText("Bold\npara2 tail");
    return data;
}

QMimeData* textData(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void key(App& app, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(app.window->windowHandle(), k, modifiers);
}

// Opens one node and edits it with its whole text selected, as `focus()` does.
struct Editing {
    MapFixture x;
    App* app = nullptr;
    NodeField* field = nullptr;

    explicit Editing(const std::string& text) {
        app = &x.open({x.node(text)});
        EXPECT_TRUE(QTest::qWaitForWindowActive(app->window));
        app->selected = app->roots[0].id;
        app->focus();
        field = app->fields.at(app->roots[0].id);
        EXPECT_TRUE(field->isEditing());
    }
    std::string stored() { return app->roots[0].text; }
    QImage shot() { return app->scroll->viewport()->grab().toImage(); }
    QRect onScreen(const QRectF& canvasRect) {
        return app->scroll->viewportTransform().mapRect(canvasRect).toAlignedRect();
    }
};

bool hasFormatting(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() || format.fontWeight() > QFont::Normal)
                return true;
        }
    return false;
}

} // namespace

TEST(NodeEditor, PasteInsertsOneLineOfPlainText) {
    struct Case {
        const char* what;
        std::function<QMimeData*()> data;
        Qt::KeyboardModifiers modifiers;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"rich text with a plain form", [] { return richData(true); }, Qt::ControlModifier,
         "Bold para2 tail"},
        {"rich text alone", [] { return richData(false); }, Qt::ControlModifier, "Bold para2 tail"},
        {"tab and line feed", [] { return textData("a\tb\nc"); }, Qt::ControlModifier, "a b c"},
        {"runs of breaks and tabs", [] { return textData("a\r\n\r\n\tb\u2029"); }, Qt::MetaModifier,
         "a b "},
    };
    for (const Case& c : cases) {
        Editing e("旧");
        QGuiApplication::clipboard()->setMimeData(c.data());
        key(*e.app, Qt::Key_V, c.modifiers);
        EXPECT_EQ(e.stored(), c.stored) << c.what;
        const QTextDocument& document = *e.field->editor()->document();
        EXPECT_EQ(document.blockCount(), 1) << c.what;
        EXPECT_FALSE(hasFormatting(document)) << c.what;
    }
}

TEST(NodeEditor, CopyAndCutOfferPlainTextOnly) {
    Editing e("文字");
    key(*e.app, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->formats(), QStringList{"text/plain"});
    EXPECT_EQ(copied->text(), "文字");
    key(*e.app, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
    EXPECT_EQ(e.stored(), "");
}

TEST(NodeEditor, StoredLineBreaksStayUntilTheirPartIsEdited) {
    Editing e("一\n二\r\n三");
    EXPECT_EQ(e.field->editor()->toPlainText(), "一 二  三"); // shown on one line
    key(*e.app, Qt::Key_End);
    QTest::keyClicks(e.app->scroll, "x");
    EXPECT_EQ(e.stored(), "一\n二\r\n三x");
    // Select the break after 一 and type over it: only that break goes.
    key(*e.app, Qt::Key_Home);
    key(*e.app, Qt::Key_Right);
    key(*e.app, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClicks(e.app->scroll, "-");
    EXPECT_EQ(e.stored(), "一-二\r\n三x");
    e.app->save();
    EXPECT_EQ(MapFixture::shape(e.x.stored()), MapFixture::shape(e.app->roots));
}

TEST(NodeEditor, EditorStaysInsideTheBoxAndDrawsNoFocusFrame) {
    const std::string long_text = "第一行很长很长的一段文字，一直写到框外面去\n第二行\n第三行 end";
    Editing e(long_text);
    NodeField* field = e.field;
    field->endEditing();
    QApplication::processEvents();
    const QRectF box = field->frame();
    // Everything right of and below the box: the materials and microphone buttons, blank map.
    const QRect below = e.onScreen(QRectF(box.left() - 20, box.bottom(), box.width() + 140, 60));
    const QRect right = e.onScreen(QRectF(box.right(), box.top() - 20, 120, box.height() + 40));
    const QImage idle = e.shot();

    field->beginEditing(QPointF(box.width() - 8, box.height() / 2));
    ASSERT_TRUE(field->isEditing());
    key(*e.app, Qt::Key_End); // the end of the long line, scrolled into the box
    QApplication::processEvents();
    const QImage editing = e.shot();
    EXPECT_EQ(editing.copy(below), idle.copy(below));
    EXPECT_EQ(editing.copy(right), idle.copy(right));
    // The line scrolled: its end is inside the box, its start left of it.
    const QRectF line = field->editor()->mapRectToItem(field, field->editor()->boundingRect());
    EXPECT_LT(line.left(), 0);
    EXPECT_LT(line.height(), box.height());

    // No frame along the top and bottom edges of the editor's line: at most the caret
    // crosses them.
    const QRect shown =
        e.onScreen(field->mapRectToScene(line).intersected(box.adjusted(8, 0, -8, 0)));
    for (int y : {shown.top(), shown.bottom()}) {
        const QRgb background = editing.pixel(shown.left() + 2, y);
        int marked = 0;
        for (int x = shown.left(); x <= shown.right(); ++x)
            marked += editing.pixel(x, y) != background;
        EXPECT_LE(marked, 3) << "row " << y;
    }
    EXPECT_EQ(e.stored(), long_text); // looking is no edit
}

TEST(NodeEditor, AnEmptyNodeShowsItsPlaceholderWhileEditedUntilTextIsTyped) {
    Editing e("");
    NodeField* field = e.field;
    const QRect box = e.onScreen(field->frame().adjusted(4, 4, -4, -4));
    auto inked = [&] {
        QApplication::processEvents();
        const QImage shot = e.shot().copy(box);
        const QRgb background = shot.pixel(1, 1);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += shot.pixel(x, y) != background;
        return count;
    };
    const int editingEmpty = inked();
    field->endEditing();
    const int idle = inked();
    ASSERT_GT(idle, 100); // "写下一个念头…" in the placeholder colour
    EXPECT_GE(editingEmpty, idle * 8 / 10);

    field->beginEditing(std::nullopt);
    QTest::keyClicks(e.app->scroll, "i");
    EXPECT_EQ(e.stored(), "i");
    EXPECT_LT(inked(), idle / 2);
    key(*e.app, Qt::Key_Backspace);
    EXPECT_EQ(e.stored(), "");
    EXPECT_GE(inked(), idle * 8 / 10);
}

TEST(NodeEditor, UndoAndRedoOfTypedTextShowWhatTheMapHolds) {
    Editing e("root");
    key(*e.app, Qt::Key_Tab);
    ASSERT_EQ(e.app->roots[0].children.size(), 1u);
    const Uuid child = e.app->roots[0].children[0].id;
    auto shown = [&] {
        return e.app->fields.at(child)->stringValue().toStdString();
    };
    QTest::keyClicks(e.app->scroll, "child");
    ASSERT_EQ(e.app->roots[0].children[0].text, "child");

    key(*e.app, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(e.app->roots[0].children.size(), 1u);
    EXPECT_EQ(e.app->roots[0].children[0].text, "");
    EXPECT_EQ(shown(), "");
    key(*e.app, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.app->roots[0].children[0].text, "child");
    EXPECT_EQ(shown(), "child");
}

TEST(NodeEditor, TwoPastesOfACopiedBranchMakeTwoCopies) {
    MapFixture x;
    App& app = x.open({x.node("A", {x.node("B", {x.node("C")})})});
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    app.selected = x.id["B"];
    ASSERT_TRUE(app.focusField(x.id["B"]));
    key(app, Qt::Key_C, Qt::ControlModifier);
    key(app, Qt::Key_V, Qt::ControlModifier);
    // The pasted node has the keyboard, its text not opened.
    ASSERT_TRUE(app.selected);
    NodeField* pasted = app.fields.at(*app.selected);
    EXPECT_EQ(app.canvas->focusItem(), pasted);
    EXPECT_FALSE(pasted->editor());
    key(app, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(x.shape(), "A(B(C,B(C,B(C))))");
    EXPECT_EQ(MapFixture::shape(x.stored()), x.shape());
}

TEST(NodeEditor, NoteEditorPastesPlainTextKeepingLineBreaksAndCopiesPlainText) {
    QWidget window;
    auto* note = new NoteEditor(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    note->setFocus();
    QGuiApplication::clipboard()->setMimeData(richData(false));
    QTest::keyClick(note, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(note->toPlainText(), "Bold\npara2 tail");
    EXPECT_FALSE(hasFormatting(*note->document()));
    note->selectAll();
    QTest::keyClick(note, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Bold\npara2 tail");
}

namespace {

// The formats a drop target is offered by the drag started from `source`. The test platform
// runs no drag of its own: the drag object, with its data, stays beside its source until the
// event loop next runs.
std::string draggedFormats(QWidget* source, QString* text) {
    const QList<QDrag*> drags = source->findChildren<QDrag*>();
    if (drags.size() != 1 || !drags[0]->mimeData())
        return "no drag";
    *text = drags[0]->mimeData()->text();
    return drags[0]->mimeData()->formats().join(", ").toStdString();
}

} // namespace

TEST(NodeEditor, TheWholeCardOfAnEditedNodeTakesClicksAsItsTextWould) {
    // The card is wider than the text and taller than its line; a point on it is a text
    // position's edge plus an offset, on the line or in the card's margin below or above it.
    enum Height { Line, Below, Above };
    struct Spot {
        int position; // -1: the card's left edge
        qreal dx;
        Height height = Line;
    };
    enum Gesture { Click, DoubleClick, Drag };
    struct Case {
        const char* what;
        Qt::Key start; // Home or End: where the caret is before
        Qt::KeyboardModifiers modifiers;
        Gesture gesture;
        Spot at;
        std::string stored; // after typing "W"
        Spot to{0, 0};      // where a drag ends
    };
    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::Key home = Qt::Key_Home;
    const Qt::Key end = Qt::Key_End;
    const std::string text = "alpha bravo charlie delta";
    const int last = 25; // the text's end
    const std::vector<Case> cases = {
        {"click 2 right of the end", home, plain, Click, {last, 2}, text + "W"},
        {"click 8 right of the end", home, plain, Click, {last, 8}, text + "W"},
        {"click 40 right of the end", home, plain, Click, {last, 40}, text + "W"},
        {"Shift-click 2 right of the end", home, shift, Click, {last, 2}, "W"},
        {"Shift-click 8 right of the end", home, shift, Click, {last, 8}, "W"},
        {"Shift-click 40 right of the end", home, shift, Click, {last, 40}, "W"},
        {"click below a word", end, plain, Click, {5, 0, Below}, "alphaW bravo charlie delta"},
        {"Shift-click below a word", home, shift, Click, {5, 0, Below}, "W bravo charlie delta"},
        {"Shift-click above a word's start", end, shift, Click, {6, 0, Above}, "alpha W"},
        {"click in the left padding", end, plain, Click, {-1, 2}, "W" + text},
        {"Shift-click in the left padding", end, shift, Click, {-1, 2}, "W"},
        {"drag from right of the end to a word", home, plain, Drag, {last, 40}, "alpha W", {6, 0}},
        {"drag from below the text", home, plain, Drag, {5, 0, Below}, "alphaW", {last, 40, Above}},
        {"drag from the left padding", end, plain, Drag, {-1, 2}, "W bravo charlie delta", {5, 0}},
        {"double click at +40", home, plain, DoubleClick, {last, 40}, "alpha bravo charlie W"},
        {"double click below", home, plain, DoubleClick, {8, 0, Below}, "alpha W charlie delta"},
    };
    for (const Case& c : cases) {
        Editing e(text);
        FieldEditor* editor = e.field->editor();
        const QRectF card = e.field->frame();
        const QRectF line = editor->mapRectToScene(editor->boundingRect());
        ASSERT_GT(card.right() - line.right(), 40);
        const QTextLine shown = editor->document()->firstBlock().layout()->lineAt(0);
        auto point = [&](Spot s) {
            const qreal x = s.position < 0 ? card.left()
                                           : editor->mapToScene(shown.cursorToX(s.position), 0).x();
            const qreal y = s.height == Below   ? (line.bottom() + card.bottom()) / 2
                            : s.height == Above ? (card.top() + line.top()) / 2
                                                : line.center().y();
            return QPointF(x + s.dx, y);
        };
        key(*e.app, c.start);
        test::Pointer pointer(*e.app);
        pointer.modifiers = c.modifiers;
        const QPointF at = point(c.at);
        if (c.gesture == DoubleClick) {
            pointer.doubleClick(at);
        } else {
            pointer.press(at);
            if (c.gesture == Drag) {
                pointer.move((at + point(c.to)) / 2);
                pointer.move(point(c.to));
            }
            pointer.release(c.gesture == Drag ? point(c.to) : at);
        }
        ASSERT_TRUE(e.field->isEditing()) << c.what;
        QTest::keyClicks(e.app->scroll, "W");
        EXPECT_EQ(e.stored(), c.stored) << c.what;
    }
}

TEST(NodeEditor, DraggedTextIsOfferedAsPlainTextOnly) {
    {
        Editing e("拖出去的文字"); // the whole text selected
        FieldEditor* editor = e.field->editor();
        const QPointF on = editor->mapToScene(editor->boundingRect().center());
        test::Pointer pointer(*e.app);
        pointer.press(on);
        pointer.move(on + QPointF(8, 0));
        pointer.move(on + QPointF(30, 0)); // past the distance at which a drag starts
        QString text;
        EXPECT_EQ(draggedFormats(e.app->scroll->viewport(), &text), "text/plain");
        EXPECT_EQ(text, "拖出去的文字");
        pointer.release(on + QPointF(30, 0));
        EXPECT_EQ(e.stored(), "拖出去的文字"); // the drop went nowhere: nothing moved
    }
    {
        QWidget window;
        auto* note = new NoteEditor(&window);
        note->setPlainText("备注的第一行\n第二行");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        note->setFocus();
        note->selectAll();
        // On the first glyphs of the selected text.
        const QPoint on = note->cursorRect(QTextCursor(note->document())).center() + QPoint(12, 0);
        QWidget* viewport = note->viewport();
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button,
                              buttons, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, on + QPoint(8, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, on + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        QString text;
        EXPECT_EQ(draggedFormats(viewport, &text), "text/plain");
        EXPECT_EQ(text, "备注的第一行\n第二行");
        send(QEvent::MouseButtonRelease, on + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
    }
}

TEST(NodeEditor, TypingAtTheRightEdgeOfTheViewLeavesTheMapWhereItIs) {
    MapFixture x;
    App& app = x.open({x.node("A", {x.node("B", {x.node("C", {x.node("D", {x.node("E")})})})})});
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    // D's field ends 2 points inside the view's right edge; the map reaches further right.
    NodeField* field = app.fields.at(x.id["D"]);
    const QRectF visible = app.scroll->visibleRect();
    app.scroll->scrollToOrigin(
        QPointF(field->frame().right() + 2 - visible.width(), visible.top()));
    ASSERT_NEAR(app.scroll->visibleRect().right(), field->frame().right() + 2, 1);
    ASSERT_LT(app.scroll->horizontalScrollBar()->value(),
              app.scroll->horizontalScrollBar()->maximum());
    app.selected = x.id["D"];
    field->beginEditing(QPointF(field->frame().width() - 8, field->frame().height() / 2));
    ASSERT_TRUE(field->isEditing());
    const int horizontal = app.scroll->horizontalScrollBar()->value();
    const int vertical = app.scroll->verticalScrollBar()->value();

    QTest::keyClicks(app.scroll, QString(60, u'w'));
    EXPECT_EQ(app.roots[0].children[0].children[0].children[0].text, "D" + std::string(60, 'w'));
    EXPECT_EQ(app.scroll->horizontalScrollBar()->value(), horizontal);
    EXPECT_EQ(app.scroll->verticalScrollBar()->value(), vertical);
    // The field's own line scrolled instead: its end, where the caret is, is inside the box.
    const QRectF line = field->editor()->mapRectToItem(field, field->editor()->boundingRect());
    EXPECT_LT(line.left(), 0);
    EXPECT_LE(line.right(), field->frame().width());

    // Where a command asks for it, the map still moves: a new child is shown.
    key(app, Qt::Key_Tab);
    ASSERT_TRUE(app.selected);
    EXPECT_TRUE(app.scroll->visibleRect().contains(app.fields.at(*app.selected)->frame()));
}

TEST(NodeEditor, TheMenuBarOpenedByKeyboardActsOnTheTextBeingEdited) {
    // 编辑 is the second menu; its items: 撤销, 剪切, 复制, 粘贴, 全选.
    struct Case {
        const char* item;
        int downs; // from the first item, which opening the menu marks
        std::string clipboard;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"复制", 2, "文字", "文字"},
        {"剪切", 1, "文字", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Editing e("文字"); // the whole text selected
        QGuiApplication::clipboard()->setText("before");
        key(*e.app, Qt::Key_Alt, Qt::AltModifier);
        key(*e.app, Qt::Key_Right);
        key(*e.app, Qt::Key_Return); // opens 编辑, not a new sibling
        ASSERT_TRUE(QApplication::activePopupWidget());
        for (int i = 0; i < c.downs; ++i)
            key(*e.app, Qt::Key_Down);
        key(*e.app, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboard);
        EXPECT_EQ(e.stored(), c.stored);
        EXPECT_EQ(e.x.shape(), c.stored.empty() ? "_" : c.stored);
        // The field is still being edited: typing goes on in it.
        EXPECT_TRUE(e.field->isEditing());
        key(*e.app, Qt::Key_End);
        QTest::keyClicks(e.app->scroll, "x");
        EXPECT_EQ(e.stored(), c.stored + "x");
    }

    // Alt and then Escape give the caret back where it was.
    Editing e("文字");
    key(*e.app, Qt::Key_End);
    key(*e.app, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_NE(QApplication::focusWidget(), e.app->scroll);
    key(*e.app, Qt::Key_Escape);
    EXPECT_TRUE(e.field->isEditing());
    QTest::keyClick(e.app->window->windowHandle(), Qt::Key_Y);
    EXPECT_EQ(e.stored(), "文字y");
}

TEST(FieldText, EditsReplaceOnlyTheChangedPartOfTheStoredText) {
    struct Case {
        const char* stored;
        const char* after; // the shown line after the edit
        const char* result;
    };
    const std::vector<Case> cases = {
        {"a\nb", "a bc", "a\nbc"},  // typed after the break
        {"a\nb", "xa b", "xa\nb"},  // typed before it
        {"a\nb", "ab", "ab"},       // the break deleted
        {"a\nb", "a  b", "a\n b"},  // a space typed beside it
        {"a\r\nb", "a-b", "a-b"},   // both characters of one break selected and replaced
        {"a\nb\nc", "a b", "a\nb"}, // the tail deleted
        {"", "new", "new"},
    };
    for (const Case& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(editedText(stored, shownLine(stored), c.after), c.result) << c.stored;
    }
}
