// The program as it runs, with its alerts printed instead of shown, for tests that start it as
// a process and end it by signal. With the argument "type" it adds a child to the first node
// right after the launch (Tab), types "term" into it and prints "typed".
#include "editor/App.hpp"
#include "editor/Program.hpp"
#include "platform/Services.hpp"
#include "platform/Speech.hpp"

#include "editor/MapScrollView.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class PrintedAlerts : public pondril::QtServices {
public:
    pondril::AlertResponse alert(QWidget*, const pondril::AlertRequest& request) override {
        std::printf("alert: %s\n%s\n", request.message.toStdString().c_str(),
                    request.informativeText.toStdString().c_str());
        std::fflush(stdout);
        return {};
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool type = argc > 1 && std::strcmp(argv[1], "type") == 0;
    PrintedAlerts services;
    pondril::QtSpeechServices speech;
    return pondril::runProgram(application, services, speech, [type](pondril::App& app) {
        if (!type || !app.window || !QTest::qWaitForWindowActive(app.window))
            return;
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Tab);
        for (char c : std::string("term"))
            QTest::keyClick(app.window->windowHandle(), c);
        std::printf("typed\n");
        std::fflush(stdout);
    });
}
