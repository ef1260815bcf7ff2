#pragma once

#include "editor/LayoutConstant.hpp"

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QLabel;

#include <functional>

namespace pondril {

// The main window. It reports every change of its frame so the frame can be remembered.
// When it becomes the active window again (after an alert, a panel, a popover or a menu) the
// keyboard goes back where it was, or to `restingFocus` (the map) when nothing had it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;
    std::function<void()> onFrameChange;
    QPointer<QWidget> restingFocus;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
};

// A rounded push button as wide as its title with a margin of 12 on either side, as the
// platform's are; the style would make every titled button at least 80 wide.
class RoundedButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// A view that places its children itself, with fixed offsets: again whenever its size changes
// or a child's content asks for a new layout.
class FixedLayoutView : public QWidget {
public:
    using QWidget::QWidget;
    virtual void layoutViews() = 0;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The window's content view: places the top bar, the sidebar panel, the search field, the
// map, the zoom bar and the status line with the window's fixed offsets, and again whenever
// its size, the sidebar's offset or the size of a child's content changes.
class ContentView : public FixedLayoutView {
    Q_OBJECT
public:
    explicit ContentView(QWidget* parent = nullptr);

    static constexpr int topBarHeight = 56;
    static constexpr int panelWidth = 220;

    // The panel's leading offset: 0 shows the panel, -220 slides it out to the left.
    LayoutConstant directoryLeading{0};
    QWidget* topBar = nullptr;
    QWidget* panel = nullptr;
    QWidget* search = nullptr;
    QWidget* map = nullptr;
    QWidget* zoomBar = nullptr;
    QWidget* status = nullptr;

    void layoutViews() override;
};

// The top bar: the button row at the left, the two mottos stacked at the right. The English
// motto is centred on the button row; the Chinese one takes the room above it, and is cut
// short at its end when the buttons would leave it too little.
class TopBar : public FixedLayoutView {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    static constexpr int mottoGap = 12; // the least room between the buttons and a motto

    QWidget* stack = nullptr;          // name label, sidebar toggle, command buttons
    QWidget* mottoAccessory = nullptr; // 360 wide, holding the Chinese motto
    QLabel* chineseMotto = nullptr;
    QWidget* englishMotto = nullptr;

    void layoutViews() override;

private:
    QString chineseText_; // the whole motto, as the label had it first
};

// The sidebar panel: the stack of fixed controls, and the record list under it.
class SidebarPanel : public FixedLayoutView {
    Q_OBJECT
public:
    explicit SidebarPanel(QWidget* parent = nullptr);

    QWidget* stack = nullptr;
    QWidget* recordList = nullptr;

    void layoutViews() override;
};

} // namespace pondril
