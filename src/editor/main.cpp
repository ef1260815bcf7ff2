#include "editor/App.hpp"
#include "editor/SelectionCanvas.hpp"
#include "platform/QtTexts.hpp"
#include "platform/Services.hpp"
#include "platform/Speech.hpp"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("pondril");
    QApplication::setOrganizationName("pondril");
    pondril::installChineseQtTexts(application);
    // Closing the last window quits; the termination handler then saves.
    QApplication::setQuitOnLastWindowClosed(true);

    pondril::QtServices services;
    pondril::QtSpeechServices speech;
    pondril::App delegate(services);
    delegate.speech = &speech;
    delete delegate.canvas;
    delegate.canvas = new pondril::SelectionCanvas(&delegate);

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     &pondril::App::applicationWillTerminate);
    QTimer::singleShot(0, &delegate, &pondril::App::applicationDidFinishLaunching);
    return application.exec();
}
