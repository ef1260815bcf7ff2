#include "editor/Program.hpp"

#include "editor/App.hpp"
#include "editor/SelectionCanvas.hpp"
#include "platform/TerminationSignals.hpp"

#include <QApplication>
#include <QTimer>

namespace pondril {

int runProgram(QApplication& application, Services& services, SpeechServices& speech,
               const std::function<void(App&)>& launched) {
    // Closing the last window quits; the termination handler then saves.
    QApplication::setQuitOnLastWindowClosed(true);

    App delegate(services);
    delegate.speech = &speech;
    delete delegate.canvas;
    delegate.canvas = new SelectionCanvas(&delegate);

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &App::applicationWillTerminate);
    // Logout, shutdown and kill end the process the way the quit command does.
    TerminationSignals endings([] { QCoreApplication::quit(); });
    QTimer::singleShot(0, &delegate, [&delegate, &launched] {
        delegate.applicationDidFinishLaunching();
        if (launched)
            launched(delegate);
    });
    return application.exec();
}

} // namespace pondril
