// The application-wide key monitor: every key press of the program passes here before the
// focused control sees it, and is either turned into an editor command and swallowed or passed
// on unchanged.
#include "editor/App.hpp"

#include "editor/FieldEditor.hpp"
#include "editor/MapItems.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"

#include <QApplication>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace pondril {

namespace {

// What has the keyboard in the main window.
enum class Holder { NodeField, TextEditor, Canvas, Other };

enum class Command {
    None,
    SpaceGesture,
    AddChild,
    Promote,
    AddSibling,
    Delete,
    TextCopy,
    TextPaste,
    CopyNodes,
    PasteNodes,
    Save,
    Undo,
    Redo,
    FocusSearch,
};

struct Decision {
    bool swallow = false;
    Command command = Command::None;
};

constexpr Decision pass{false, Command::None};
constexpr Decision swallowOnly{true, Command::None};

bool isMapView(const App& app, const QWidget* widget) {
    return widget && app.scroll && (widget == app.scroll || widget == app.scroll->viewport());
}

Holder focusHolder(const App& app) {
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        return Holder::Other;
    if (isMapView(app, widget)) {
        QGraphicsItem* item = app.canvas->focusItem();
        if (!item)
            return Holder::Canvas;
        if (item->type() == map_item::NodeFieldType)
            return Holder::NodeField;
        if (dynamic_cast<QGraphicsTextItem*>(item))
            return Holder::TextEditor;
        return Holder::Other;
    }
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget))
        return Holder::TextEditor;
    return Holder::Other;
}

// The selected node's text is being edited in its field, and that editor has the keyboard.
bool editing(const App& app, Holder holder) {
    if (holder != Holder::TextEditor || !app.selected)
        return false;
    auto found = app.fields.find(*app.selected);
    if (found == app.fields.end())
        return false;
    const QGraphicsItem* editor = found->second->editor();
    return editor && app.canvas->focusItem() == editor;
}

// The branches in their fixed order; the first that decides wins. Qt's key() is the key's
// character as if no modifier but Shift were held (Z for both z and Z), so the character
// tests below are key tests with the Shift state they imply.
Decision decide(const App& app, const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool command = modifiers & Qt::ControlModifier;
    const bool control = modifiers & Qt::MetaModifier;
    const bool option = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool repeat = event.isAutoRepeat();

    if (key == Qt::Key_Space && repeat && app.spaceGestureActive)
        return swallowOnly;
    // A panel, popover, alert or open menu has the keyboard.
    if (!app.window || QApplication::activeWindow() != app.window.data() ||
        QApplication::activePopupWidget())
        return pass;
    // The menu bar opened by keyboard takes its own keys, Return and Tab among them.
    if (qobject_cast<const QMenuBar*>(QApplication::focusWidget()))
        return pass;
    if (app.deletedPath) {
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Return ||
            key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return swallowOnly;
        if (command && key == Qt::Key_V)
            return swallowOnly;
    }
    const Holder holder = focusHolder(app);
    const bool isEditing = editing(app, holder);

    if (key == Qt::Key_Space && !option && !command && !control &&
        (holder == Holder::NodeField || holder == Holder::Canvas || isEditing)) {
        return {!(isEditing && !repeat), repeat ? Command::None : Command::SpaceGesture};
    }
    if (!command && holder != Holder::TextEditor) {
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return {true, shift || key == Qt::Key_Backtab ? Command::Promote : Command::AddChild};
        if (key == Qt::Key_Return)
            return {true, Command::AddSibling};
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
            return {true, Command::Delete};
    }
    if (command || control) {
        if (key == Qt::Key_C || key == Qt::Key_V) {
            const bool copy = key == Qt::Key_C;
            if (holder == Holder::TextEditor) {
                if (control)
                    return {true, copy ? Command::TextCopy : Command::TextPaste};
                return pass; // the editor's own copy and paste act on the text
            }
            if (holder == Holder::NodeField || holder == Holder::Canvas)
                return {true, copy ? Command::CopyNodes : Command::PasteNodes};
        }
        if (control && key == Qt::Key_S)
            return {true, Command::Save};
        if (key == Qt::Key_Z)
            return {true, shift ? Command::Redo : Command::Undo};
        if (key == Qt::Key_F && !shift)
            return {true, Command::FocusSearch};
        if (key == Qt::Key_S && !shift)
            return {true, Command::Save};
    }
    return pass;
}

void perform(App& app, Command command) {
    switch (command) {
    case Command::None:
        break;
    case Command::SpaceGesture:
        app.beginSpaceGesture();
        break;
    case Command::AddChild:
        app.addChild();
        break;
    case Command::Promote:
        app.promote();
        break;
    case Command::AddSibling:
        app.addSibling();
        break;
    case Command::Delete:
        app.deleteNode();
        break;
    case Command::TextCopy:
        app.performTextAction(App::TextAction::Copy);
        break;
    case Command::TextPaste:
        app.performTextAction(App::TextAction::Paste);
        break;
    case Command::CopyNodes:
        app.copyNodes();
        break;
    case Command::PasteNodes:
        app.pasteNodes();
        break;
    case Command::Save:
        app.save();
        break;
    case Command::Undo:
        app.undoAction();
        break;
    case Command::Redo:
        app.redoAction();
        break;
    case Command::FocusSearch:
        app.search->setFocus(Qt::ShortcutFocusReason);
        break;
    }
}

// One filter on the application object for key presses and releases. Qt hands the same key
// event to the window, then the focus widget, then its parents while none accepts it; the
// monitor decides once, where the event reaches its first widget.
class KeyMonitor final : public QObject {
public:
    explicit KeyMonitor(App& app) : QObject(&app), app_(&app) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::ShortcutOverride)
            return false;
        if (!app_ || !firstWidget(receiver))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::ShortcutOverride) {
            // Asked before the menu's shortcuts fire: a key the monitor takes must reach it
            // as a key press, not trigger a menu item first.
            if (!decide(*app_, *key).swallow)
                return false;
            key->accept();
            return true;
        }
        // The main menu's text commands send their keys from the program itself.
        if (!event->spontaneous())
            return false;
        if (type == QEvent::KeyRelease)
            return released(*key);
        const Decision decision = decide(*app_, *key);
        perform(*app_, decision.command);
        return decision.swallow;
    }

private:
    static bool firstWidget(QObject* receiver) {
        if (!receiver->isWidgetType())
            return false;
        QWidget* focus = QApplication::focusWidget();
        return focus ? receiver == focus : static_cast<QWidget*>(receiver)->isWindow();
    }

    bool released(const QKeyEvent& key) {
        if (key.key() != Qt::Key_Space)
            return false;
        // The window system repeats a held key as release and press pairs; only the real
        // release ends the gesture.
        if (key.isAutoRepeat())
            return app_->spaceGestureActive;
        return app_->endSpaceGesture();
    }

    QPointer<App> app_;
};

} // namespace

void App::installKeyMonitors() {
    // Goes with the App, which lives as long as the program runs.
    qApp->installEventFilter(new KeyMonitor(*this));
}

} // namespace pondril
