#include "editor/WindowViews.hpp"

#include <QEvent>
#include <QLabel>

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

QSize RoundedButton::sizeHint() const {
    QSize size = QPushButton::sizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(text()) + 2 * 12);
    return size;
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
    const int w = width();
    int stackCentre = height() / 2, stackRight = 0;
    if (stack) {
        QSize size = hint(stack);
        int top = stackCentre - size.height() / 2;
        stack->setGeometry(22, top, size.width(), size.height());
        stackCentre = top + size.height() / 2;
        stackRight = 22 + size.width();
    }
    // Both mottos end 16 from the right; the English one is centred on the button row.
    QSize english = hint(englishMotto);
    const int englishTop = stackCentre - english.height() / 2;
    if (englishMotto)
        englishMotto->setGeometry(w - 16 - english.width(), englishTop, english.width(),
                                  english.height());
    if (!mottoAccessory)
        return;
    mottoAccessory->setGeometry(w - 360, 0, 360, std::max(0, englishTop));
    if (!chineseMotto)
        return;
    if (chineseText_.isEmpty())
        chineseText_ = chineseMotto->text();
    const int room = std::min(360 - 16, w - 16 - stackRight - mottoGap);
    chineseMotto->setGeometry(360 - 16 - std::max(0, room), 0, std::max(0, room),
                              mottoAccessory->height());
    chineseMotto->setText(
        chineseMotto->fontMetrics().elidedText(chineseText_, Qt::ElideRight, std::max(0, room)));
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
