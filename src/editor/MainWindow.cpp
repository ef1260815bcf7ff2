// The window and its fixed controls, built once at launch.
#include "editor/App.hpp"

#include "editor/SelectionCanvas.hpp"

#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

namespace pondril {

void App::buildMainMenu() {}

void App::buildWindow() {
    auto* main = new QMainWindow;
    main->setWindowTitle("pondril · 给念头一点空间");
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    content->setPalette(palette);
    main->setCentralWidget(content);
    main->resize(1100, 740);
    window = main;
}

void App::buildSidebar() {}

void App::buildSearchField() {}

void App::buildMapView() {
    scroll->setScene(canvas);
    window->centralWidget()->setLayout(new QVBoxLayout);
    window->centralWidget()->layout()->addWidget(scroll);
}

void App::buildZoomBar() {}

void App::buildStatusLine() { window->centralWidget()->layout()->addWidget(status); }

void App::connectCanvasCallbacks() {}

} // namespace pondril
