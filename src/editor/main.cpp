#include "editor/Program.hpp"
#include "platform/QtTexts.hpp"
#include "platform/Services.hpp"
#include "platform/Speech.hpp"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("pondril");
    QApplication::setOrganizationName("pondril");
    pondril::installChineseQtTexts(application);

    pondril::QtServices services;
    pondril::QtSpeechServices speech;
    return pondril::runProgram(application, services, speech);
}
