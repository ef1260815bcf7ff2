#include "editor/Program.hpp"
#include "platform/QtTexts.hpp"
#include "platform/Services.hpp"
#include "platform/Speech.hpp"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("pondril");
    QApplication::setOrganizationName("pondril");
    // Ties the window to the installed launcher entry and gives it the same icon.
    QApplication::setDesktopFileName("pondril");
    QApplication::setWindowIcon(QIcon(":/AppIcon.svg"));
    pondril::installChineseQtTexts(application);

    pondril::QtServices services;
    pondril::QtSpeechServices speech;
    return pondril::runProgram(application, services, speech);
}
