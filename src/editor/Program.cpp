#include "editor/Program.hpp"

#include "editor/App.hpp"
#include "editor/SelectionCanvas.hpp"
#include "model/ModelJson.hpp"
#include "platform/TerminationSignals.hpp"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <thread>

namespace pondril {

namespace {

// The App of the running program while its event loop runs, for an exit that skips the loop's
// end; only read on the main thread.
App* runningApp = nullptr;
std::thread::id mainThread;

// Qt's own exit(): the xcb platform ends the process with exit(1) when the display connection
// breaks (the X server ended, the session went). The held-back write goes first.
void saveBeforeExit() {
    App* app = runningApp;
    if (!app || std::this_thread::get_id() != mainThread)
        return;
    runningApp = nullptr;
    TerminationSignals::endWithin();
    app->saveOnSuddenExit();
}

// exit() first ends the main thread's thread_local objects, newest first, then runs its hooks
// and ends the statics. The save is hooked as a thread_local made after the ones it uses (the
// memo of the nesting check), so it runs before any of them ends.
struct SaveOnExit {
    SaveOnExit() { (void)nestsTooDeep(Forest{Thought("念头")}); }
    ~SaveOnExit() { saveBeforeExit(); }
};

// Keeps the main window, and so the program, while its edits could not be saved and the user
// chose to go back to them. Qt's quit closes the windows first, so Ctrl+Q asks here too; a
// signal's quit does not ask.
class CloseGuard : public QObject {
public:
    explicit CloseGuard(App& app) : QObject(&app), app_(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || TerminationSignals::received())
            return QObject::eventFilter(watched, event);
        // A close asked for again while the alert is open waits for its answer.
        bool close = false;
        if (!asking_) {
            asking_ = true;
            close = app_.mayCloseWindow();
            asking_ = false;
        }
        if (close)
            return false;
        event->ignore();
        return true;
    }

private:
    App& app_;
    bool asking_ = false;
};

} // namespace

int runProgram(QApplication& application, Services& services, SpeechServices& speech,
               const std::function<void(App&)>& launched) {
    // Closing the last window quits; the termination handler then saves.
    QApplication::setQuitOnLastWindowClosed(true);

    App delegate(services);
    delegate.speech = &speech;
    delete delegate.canvas;
    delegate.canvas = new SelectionCanvas(&delegate);

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
        // However long the disk takes, the process ends within the deadline.
        TerminationSignals::endWithin();
        delegate.applicationWillTerminate();
    });
    // Logout, shutdown and kill end the process the way the quit command does, without asking.
    TerminationSignals endings([] { QCoreApplication::quit(); });
    runningApp = &delegate;
    mainThread = std::this_thread::get_id();
    thread_local SaveOnExit exitHook;
    (void)exitHook;
    QTimer::singleShot(0, &delegate, [&delegate, &launched] {
        delegate.applicationDidFinishLaunching();
        if (delegate.window)
            delegate.window->installEventFilter(new CloseGuard(delegate));
        if (launched)
            launched(delegate);
    });
    const int status = application.exec();
    runningApp = nullptr;
    // Edits that did not reach the file end the process with a failure, as standard error said.
    return status != 0 ? status : delegate.lastSaveFellShort() ? 1 : 0;
}

} // namespace pondril
