#include "editor/WindowViews.hpp"

#include <QEvent>

#include <algorithm>

namespace pondril {

bool MainWindow::event(QEvent* event) {
    // Qt would hand the keyboard to the first control that takes it, a button or the search
    // field, before this window's own handling runs; the map is given it first.
    if (event->type() == QEvent::WindowActivate && !focusWidget() && restingFocus)
        restingFocus->setFocus(Qt::ActiveWindowFocusReason);
    return QMainWindow::event(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible() && onFrameChange)
        onFrameChange();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible() && onFrameChange)
        onFrameChange();
}

namespace {

// A child without a layout of its parent asks for one through a LayoutRequest event.
bool isLayoutRequest(QEvent* event) {
    return event->type() == QEvent::LayoutRequest;
}

QSize hint(const QWidget* widget) {
    return widget ? widget->sizeHint() : QSize();
}

} // namespace

bool FixedLayoutView::event(QEvent* event) {
    if (isLayoutRequest(event))
        layoutViews();
    return QWidget::event(event);
}

void FixedLayoutView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

ContentView::ContentView(QWidget* parent) : FixedLayoutView(parent) {
    directoryLeading.changed = [this] {
        layoutViews();
    };
}

void ContentView::layoutViews() {
    const int w = width(), h = height();
    if (topBar)
        topBar->setGeometry(0, 0, w, topBarHeight);
    const int panelLeft = directoryLeading.constant();
    const int panelRight = panelLeft + panelWidth; // what the search, map and status hang on
    if (panel)
        panel->setGeometry(panelLeft, topBarHeight, panelWidth, h - topBarHeight);
    QRect searchFrame(panelRight + 22, topBarHeight + 12, 260, hint(search).height());
    if (search)
        search->setGeometry(searchFrame);
    int statusTop = h - 10;
    if (status) {
        QSize size = hint(status);
        statusTop = h - 10 - size.height();
        // The status line has no trailing edge of its own: it is as wide as its text.
        status->setGeometry(panelRight + 22, statusTop, size.width(), size.height());
    }
    if (map) {
        int top = searchFrame.bottom() + 1 + 12;
        map->setGeometry(panelRight, top, w - panelRight, std::max(0, statusTop - 8 - top));
    }
    if (zoomBar) {
        QSize size = hint(zoomBar);
        int centre = searchFrame.top() + searchFrame.height() / 2;
        zoomBar->setGeometry(w - 20 - size.width(), centre - size.height() / 2, size.width(),
                             size.height());
    }
}

TopBar::TopBar(QWidget* parent) : FixedLayoutView(parent) {}

void TopBar::layoutViews() {
    const int w = width(), centre = height() / 2;
    if (stack) {
        QSize size = hint(stack);
        stack->setGeometry(22, centre - size.height() / 2, size.width(), size.height());
    }
    // The Chinese motto's accessory over the English motto, both ending 16 from the right,
    // centred together on the button row.
    QSize english = hint(englishMotto);
    int accessoryHeight = mottoAccessory ? mottoAccessory->height() : 0;
    int top = centre - (accessoryHeight + english.height()) / 2;
    if (mottoAccessory)
        mottoAccessory->move(w - mottoAccessory->width(), top);
    if (englishMotto)
        englishMotto->setGeometry(w - 16 - english.width(), top + accessoryHeight, english.width(),
                                  english.height());
}

SidebarPanel::SidebarPanel(QWidget* parent) : FixedLayoutView(parent) {}

void SidebarPanel::layoutViews() {
    int listTop = 20;
    if (stack) {
        QSize size = hint(stack);
        stack->setGeometry(16, 20, size.width(), size.height());
        listTop = 20 + size.height() + 18;
    }
    if (recordList)
        recordList->setGeometry(12, listTop, width() - 24, std::max(0, height() - 16 - listTop));
}

} // namespace pondril
