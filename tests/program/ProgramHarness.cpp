// The program as it runs, with its alerts printed instead of shown, for tests that start it as
// a process and end it by signal. With the argument "type" it adds a child to the first node
// right after the launch (Tab), types "term" into it and prints "typed". Then, with
// "backup DESTINATION ENDING MS" it starts a full backup into DESTINATION and prints "copying";
// with "import BACKUP" it prints "copying" and imports BACKUP; with "attach FILE" it adds FILE to
// the first node's materials and prints "attached" when the copy is done. ENDING "quit" (Ctrl+Q) or
// "close" (the window's close) ends the program MS milliseconds into the backup, after printing
// "ending"; "signal" leaves the ending to the test. With "slow FOLDER" at the end, every write
// into FOLDER takes 20 ms a MiB. With "full FOLDER" or "hung FOLDER" instead, once the launch's
// save is written, every write into FOLDER fails as on a full disk, or takes a thousand hours a MiB
// as on a disk that no longer answers; standard error then goes to standard output too.
#include "editor/App.hpp"
#include "editor/Program.hpp"
#include "platform/Services.hpp"
#include "platform/Speech.hpp"
#include "support/SystemCalls.hpp"

#include "editor/MapScrollView.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

void print(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class PrintedAlerts : public pondril::QtServices {
public:
    pondril::AlertResponse alert(QWidget*, const pondril::AlertRequest& request) override {
        std::printf("alert: %s\n%s\n", request.message.toStdString().c_str(),
                    request.informativeText.toStdString().c_str());
        std::fflush(stdout);
        return {};
    }
    // The panels answer with the path given on the command line.
    QStringList openPanel(QWidget*, const pondril::OpenPanelRequest&) override { return {chosen}; }
    std::optional<QString> savePanel(QWidget*, const pondril::SavePanelRequest&) override {
        return chosen;
    }
    QString chosen;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    auto argument = [&](int i) {
        return std::string(i < argc ? argv[i] : "");
    };
    const bool type = argument(1) == "type";
    const std::string command = argument(2), ending = argument(4);
    PrintedAlerts services;
    services.chosen = QString::fromStdString(argument(3));
    std::unique_ptr<pondril::test::SlowDisk> slow;
    std::unique_ptr<pondril::test::FullDisk> full;
    std::string failing, failingFolder; // "full" or "hung", armed after the launch's save
    for (int i = 2; i + 1 < argc; ++i) {
        if (argument(i) == "slow")
            slow = std::make_unique<pondril::test::SlowDisk>(argument(i + 1),
                                                             std::chrono::milliseconds(20));
        if (argument(i) == "full" || argument(i) == "hung") {
            failing = argument(i);
            failingFolder = argument(i + 1);
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
        }
    }
    pondril::QtSpeechServices speech;
    return pondril::runProgram(application, services, speech, [&](pondril::App& app) {
        if (!type || !app.window || !QTest::qWaitForWindowActive(app.window))
            return;
        app.flushSaves();
        if (failing == "full")
            full = std::make_unique<pondril::test::FullDisk>(failingFolder, 0);
        else if (failing == "hung")
            slow =
                std::make_unique<pondril::test::SlowDisk>(failingFolder, std::chrono::hours(1000));
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Tab);
        for (char c : std::string("term"))
            QTest::keyClick(app.window->windowHandle(), c);
        print("typed");
        if (command == "backup") {
            app.backupLibrary();
            print("copying");
            QTimer::singleShot(std::stoi("0" + argument(5)), &app, [&app, ending] {
                if (ending != "quit" && ending != "close")
                    return;
                print("ending");
                if (ending == "quit")
                    QTest::keyClick(app.window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
                else
                    app.window->close();
            });
        } else if (command == "import") {
            print("copying");
            app.importLibrary();
        } else if (command == "attach") {
            app.importAttachments(app.roots[0].id, app.active, [] { print("attached"); });
        }
    });
}
