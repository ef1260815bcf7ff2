/*
 * Tests the main window's layout and behaviour: its opening and smallest sizes, the frame
 * remembered between launches, and the placement of the top bar, sidebar, search field, map, zoom
 * bar and status line. They also cover the zoom buttons and the menu items with their shortcuts.
 * Each test launches its own AppHarness. Geometry is read through frameIn, which gives every frame
 * in the central widget's coordinates. settle is called after each resize or layout change, so
 * that positions are read only once layouts have applied the new sizes.
 */
#include "CanvasEvents.hpp"

#include "editor/FieldEditor.hpp"
#include "editor/LayoutConstant.hpp"
#include "editor/NodeField.hpp"
#include "library/HistoryCalendar.hpp"

#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace pondril;
using namespace pondril::test;

namespace {

QWidget* content(App& app) {
    return app.window->centralWidget();
}

// A widget's frame in the content view's coordinates.
QRect frameIn(App& app, const QWidget* widget) {
    // mapTo needs content(app) among the widget's ancestors, so only widgets inside the content
    // view can be measured.
    return QRect(widget->mapTo(content(app), QPoint(0, 0)), widget->size());
}

// Returns the first descendant of the window, in findChildren order, whose text matches exactly,
// or nullptr when none does.
template <class Widget> Widget* withText(App& app, const QString& text) {
    for (Widget* widget : app.window->findChildren<Widget*>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

// Looks only one level down: a top-level menu found by title, then an item within it. Items inside
// submenus are never found.
QAction* menuItem(App& app, const QString& menu, const QString& item) {
    for (QAction* top : app.window->menuBar()->actions())
        if (top->menu() && top->text() == menu)
            for (QAction* action : top->menu()->actions())
                if (action->text() == item)
                    return action;
    return nullptr;
}

void settle() {
    // Delivers only pending layout requests, so layouts take their new sizes without running the
    // whole event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The window resized so that its content view is `size`, and laid out.
void resizeContent(App& app, QSize size) {
    // The gap between window size and content size is added back. If the window is 30 taller than
    // its content, asking for 1040x740 resizes the window to 1040x770.
    app.window->resize(size + (app.window->size() - content(app)->size()));
    settle();
}

} // namespace

TEST(Window, OpensAtItsSizeWithItsTitleAndMinimum) {
    AppHarness h;
    App& app = h.launch();
    ASSERT_TRUE(app.window);
    // The menu bar lies inside the window here; the content view under it has its size.
    EXPECT_EQ(content(app)->size(), QSize(1100, 740));
    // QRect::bottom is top + height - 1, hence the +1 here and in the later edge checks.
    EXPECT_EQ(content(app)->geometry().top(), app.window->menuBar()->geometry().bottom() + 1);
    // The launch's sidebar refresh names the open record.
    EXPECT_EQ(app.window->windowTitle().toStdString(), "pondril · 我的第一份思维图");
    QScreen* screen = app.window->screen();
    // The tolerance of 2 allows for rounding when the frame is centred on the screen.
    EXPECT_NEAR(app.window->frameGeometry().center().x(), screen->availableGeometry().center().x(),
                2);
    // The smallest window leaves the content 1040 wide, and as high as a 480 frame with
    // its title bar (28) would.
    app.window->resize(800, 300);
    settle();
    EXPECT_EQ(content(app)->width(), 1040);
    EXPECT_GE(content(app)->height(), 480 - 28);
}

TEST(Window, FrameIsRememberedAndCentredOnTheNextLaunch) {
    AppHarness first;
    App& app = first.launch();
    app.window->resize(1250, 780);
    // The resize by itself stores the frame under this key; no quit is needed first.
    ASSERT_TRUE(first.services.defaults.contains("QuiverfenWindow"));

    AppHarness second;
    // Copying the first run's defaults makes the second launch behave like the next start of the
    // same user.
    second.services.defaults = first.services.defaults;
    App& again = second.launch();
    EXPECT_EQ(again.window->size(), QSize(1250, 780));
    QRect screen = again.window->screen()->availableGeometry();
    // The window comes back centred rather than at its old position; only its size is kept.
    EXPECT_NEAR(again.window->frameGeometry().center().x(), screen.center().x(), 2);
    EXPECT_NEAR(again.window->frameGeometry().center().y(), screen.center().y(), 2);
}

TEST(Window, TopBarHoldsTheNameTheButtonsAndTheMottos) {
    AppHarness h;
    App& app = h.launch();
    QLabel* name = withText<QLabel>(app, "pondril");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->font().pixelSize(), 19);
    EXPECT_EQ(name->font().weight(), QFont::DemiBold);
    EXPECT_EQ(name->palette().color(QPalette::WindowText), app.green);
    EXPECT_EQ(frameIn(app, name).left(), 22);

    // The row, left to right: name, sidebar toggle, the six commands; 6 apart.
    std::vector<QWidget*> row{name, app.directoryButton};
    for (const char* title :
         {"延展 ▾", "新增节点 ▾", "调整节点 ▾", "折叠 / 展开", "切换视图", "分享"}) {
        QPushButton* button = withText<QPushButton>(app, title);
        ASSERT_TRUE(button) << title;
        row.push_back(button);
    }
    EXPECT_EQ(app.directoryButton->text().toStdString(), "收起目录");
    for (std::size_t i = 1; i < row.size(); ++i) {
        EXPECT_TRUE(row[i]->isVisible());
        // Each widget starts 6 past the previous one's last column. Its vertical centre is 28, the
        // middle of the 56-high top bar.
        EXPECT_EQ(frameIn(app, row[i]).left(), frameIn(app, row[i - 1]).right() + 1 + 6) << i;
        EXPECT_NEAR(frameIn(app, row[i]).center().y(), 28, 1) << i;
    }

    QLabel* english =
        withText<QLabel>(app, "Externalize important information at key points of performance.");
    QLabel* chinese = withText<QLabel>(app, "在需要行动的关键位置，将重要信息外化。");
    ASSERT_TRUE(english && chinese);
    EXPECT_EQ(english->font().pixelSize(), 12);
    EXPECT_EQ(chinese->font().pixelSize(), 13);
    EXPECT_EQ(chinese->font().weight(), QFont::DemiBold);
    EXPECT_EQ(chinese->parentWidget()->width(), 360);
    // The frame of the label's parent, used as the left block the English motto is centred
    // against.
    QRect stack = frameIn(app, name->parentWidget());
    // At the first size and the smallest: the English motto centred on the button row, the
    // Chinese one above it, both ending 16 from the right and clear of every button.
    for (int width : {1100, 1040}) {
        resizeContent(app, QSize(width, 740));
        ASSERT_EQ(content(app)->width(), width);
        QRect englishFrame = frameIn(app, english), chineseFrame = frameIn(app, chinese);
        EXPECT_NEAR(englishFrame.center().y(), stack.center().y(), 1) << width;
        EXPECT_EQ(englishFrame.right() + 1, width - 16);
        EXPECT_EQ(chineseFrame.right() + 1, width - 16);
        EXPECT_LE(chineseFrame.bottom(), englishFrame.top());
        EXPECT_GE(chineseFrame.top(), 0);
        EXPECT_EQ(chinese->text().toStdString(), "在需要行动的关键位置，将重要信息外化。");
        EXPECT_GE(chinese->width(), chinese->fontMetrics().horizontalAdvance(chinese->text()));
        for (QPushButton* button : content(app)->findChildren<QPushButton*>()) {
            QRect frame = frameIn(app, button);
            // Buttons starting at row 56 or lower belong below the top bar and cannot overlap a
            // motto.
            if (frame.top() >= 56)
                continue; // below the top bar
            EXPECT_FALSE(frame.intersects(englishFrame)) << button->text().toStdString();
            EXPECT_FALSE(frame.intersects(chineseFrame)) << button->text().toStdString();
        }
    }
    // A top bar narrower than the window allows cuts the Chinese motto short at its end.
    QWidget* top = name->parentWidget()->parentWidget();
    // Leaves only 200 past the left block, too little for the whole Chinese motto.
    top->resize(stack.right() + 200, 56);
    settle();
    // 0x2026 is the ellipsis character, so the motto is shortened at its end rather than clipped.
    EXPECT_TRUE(chinese->text().endsWith(QChar(0x2026))) << chinese->text().toStdString();
    EXPECT_GT(frameIn(app, chinese).left(), stack.right() + 12);
}

TEST(Window, SidebarHoldsItsFixedControls) {
    AppHarness h;
    App& app = h.launch();
    QRect panel = frameIn(app, app.directoryView);
    // The panel is 220 wide and runs from under the 56-high top bar to the bottom of the content.
    EXPECT_EQ(panel, QRect(0, 56, 220, content(app)->height() - 56));
    QLabel* header = withText<QLabel>(app, "我的思维图");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->font().pixelSize(), 14);
    EXPECT_EQ(frameIn(app, header).topLeft(), QPoint(16, 56 + 20));

    QPushButton* add = withText<QPushButton>(app, "＋ 新建记录");
    QPushButton* import = withText<QPushButton>(app, "导入");
    ASSERT_TRUE(add && import);
    EXPECT_EQ(add->width(), 100);
    // An 8-pixel gap between the two buttons; the filter buttons further down are 4 apart.
    EXPECT_EQ(frameIn(app, import).left(), frameIn(app, add).right() + 1 + 8);
    EXPECT_EQ(app.revisitButton->text().toStdString(), "待延展 · 0");
    EXPECT_EQ(app.calendarView->size(), QSize(188, 202));
    EXPECT_TRUE(app.calendarView->isVisible());

    std::vector<std::pair<QPushButton*, QSize>> filters{{app.allDatesButton, {52, 28}},
                                                        {app.todayDatesButton, {52, 28}},
                                                        {app.deletedDatesButton, {76, 28}}};
    const char* titles[] = {"全部", "今天", "最近删除"};
    for (std::size_t i = 0; i < filters.size(); ++i) {
        ASSERT_TRUE(filters[i].first);
        EXPECT_EQ(filters[i].first->text().toStdString(), titles[i]);
        EXPECT_EQ(filters[i].first->size(), filters[i].second);
        if (i > 0) {
            EXPECT_EQ(frameIn(app, filters[i].first).left(),
                      frameIn(app, filters[i - 1].first).right() + 1 + 4);
        }
    }
    // The stack's rows, 12 apart, and the record list 18 under it.
    EXPECT_EQ(frameIn(app, add).top(), frameIn(app, header).bottom() + 1 + 12);
    QRect lastRow = frameIn(app, app.deletedDatesButton);
    // The sidebar's parent is a scroll view's viewport, so its grandparent is the list frame being
    // measured.
    QWidget* list = app.sidebar->parentWidget()->parentWidget(); // viewport, then scroll view
    QRect listFrame = frameIn(app, list);
    EXPECT_EQ(listFrame.top(), lastRow.bottom() + 1 + 18);
    EXPECT_EQ(listFrame.left(), 12);
    // A 12-pixel margin on each side of the 220-wide panel.
    EXPECT_EQ(listFrame.width(), 220 - 24);
    EXPECT_EQ(listFrame.bottom() + 1, content(app)->height() - 16);

    // The list has no background of its own: between and below its rows is the panel.
    QImage shot = app.directoryView->grab().toImage();
    const QColor panelColour = shot.pixelColor(4, shot.height() - 4);
    // Alpha is dropped by comparing rgb(); the expected colour is a 0.965 grey.
    EXPECT_EQ(panelColour.rgb(), QColor::fromRgbF(0.965f, 0.965f, 0.965f).rgb());
    QPoint inList = list->mapTo(app.directoryView, QPoint(list->width() - 8, list->height() - 8));
    EXPECT_EQ(shot.pixelColor(inList), panelColour);
    // The sidebar must be tall enough that a point 4 above its bottom lies below its rows.
    EXPECT_GT(app.sidebar->height(), 100);
    QPoint belowRows =
        app.sidebar->mapTo(app.directoryView, QPoint(180, app.sidebar->height() - 4));
    EXPECT_EQ(shot.pixelColor(belowRows), panelColour);
}

TEST(Window, SearchMapZoomBarAndStatusHangOnTheSidebar) {
    AppHarness h;
    App& app = h.launch();
    for (bool hidden : {false, true}) {
        // A leading constant of -220 moves the 220-wide sidebar fully out, so the search field and
        // the map start at 0.
        app.directoryLeading->setConstant(hidden ? -220 : 0);
        settle();
        int edge = hidden ? 0 : 220;
        QSize size = content(app)->size();
        QRect search = frameIn(app, app.search);
        EXPECT_EQ(search.topLeft(), QPoint(edge + 22, 56 + 12)) << hidden;
        EXPECT_EQ(search.width(), 260);
        EXPECT_EQ(app.search->placeholderText().toStdString(), "搜索全部思维图…");
        QRect map = frameIn(app, app.scroll);
        QRect status = frameIn(app, app.status);
        EXPECT_EQ(map.left(), edge);
        EXPECT_EQ(map.right() + 1, size.width());
        EXPECT_EQ(map.top(), search.bottom() + 1 + 12);
        // The map ends 8 above the status line's top.
        EXPECT_EQ(map.bottom() + 1, status.top() - 8);
        EXPECT_EQ(status.left(), edge + 22);
        EXPECT_EQ(status.bottom() + 1, size.height() - 10);
        EXPECT_EQ(app.status->font().pixelSize(), 11);
    }
    // The status line is as wide as its text, whatever the text becomes.
    app.status->setText("保存失败：一段更长的说明文字，看它是否随文字变宽");
    settle();
    // The width follows the size hint after the text changes, so longer text widens the line.
    EXPECT_EQ(app.status->width(), app.status->sizeHint().width());
    EXPECT_EQ(frameIn(app, app.status).bottom() + 1, content(app)->height() - 10);

    // The zoom bar: its five parts in order, 20 from the right, level with the search field,
    // also after the window grows.
    for (QSize frame : {QSize(1100, 740), QSize(1400, 820)}) {
        app.window->resize(frame);
        settle();
        std::vector<QWidget*> bar{
            withText<QPushButton>(app, "−"), app.zoomLabel, withText<QPushButton>(app, "＋"),
            withText<QPushButton>(app, "100%"), withText<QPushButton>(app, "显示整张图")};
        for (QWidget* part : bar)
            ASSERT_TRUE(part);
        EXPECT_EQ(app.zoomLabel->text().toStdString(), "100%");
        for (std::size_t i = 1; i < bar.size(); ++i)
            EXPECT_EQ(frameIn(app, bar[i]).left(), frameIn(app, bar[i - 1]).right() + 1 + 8);
        EXPECT_EQ(frameIn(app, bar.back()).right() + 1, content(app)->width() - 20);
        // The bar's parent row is centred level with the search field, within one pixel.
        EXPECT_NEAR(frameIn(app, bar[0]->parentWidget()).center().y(),
                    frameIn(app, app.search).center().y(), 1);
    }
}

TEST(Window, ZoomBarButtonsZoom) {
    AppHarness h;
    App& app = launchWith(h, {node("a")});
    withText<QPushButton>(app, "＋")->click();
    // One step is a factor of 1.2; going down twice from 120 gives 100, then 83.3, shown as 83%.
    EXPECT_EQ(app.zoomLabel->text().toStdString(), "120%");
    withText<QPushButton>(app, "−")->click();
    withText<QPushButton>(app, "−")->click();
    EXPECT_EQ(app.zoomLabel->text().toStdString(), "83%");
    withText<QPushButton>(app, "100%")->click();
    EXPECT_EQ(app.zoomLabel->text().toStdString(), "100%");
    // Fitting a single node from 300% comes back to full size.
    app.setZoom(3);
    withText<QPushButton>(app, "显示整张图")->click();
    EXPECT_EQ(app.zoomLabel->text().toStdString(), "100%");
}

TEST(Window, MenuItemsQuitAndActOnTheFocusedText) {
    AppHarness h;
    App& app = launchWith(h, {node("节点文字")});
    struct Item {
        const char* menu;
        const char* title;
        QKeySequence keys;
    };
    const Item items[] = {{"pondril", "退出 pondril", QKeySequence("Ctrl+Q")},
                          {"编辑", "撤销", QKeySequence("Ctrl+Z")},
                          {"编辑", "剪切", QKeySequence("Ctrl+X")},
                          {"编辑", "复制", QKeySequence("Ctrl+C")},
                          {"编辑", "粘贴", QKeySequence("Ctrl+V")},
                          {"编辑", "全选", QKeySequence("Ctrl+A")}};
    for (const Item& item : items) {
        QAction* action = menuItem(app, item.menu, item.title);
        ASSERT_TRUE(action) << item.title;
        EXPECT_EQ(action->shortcut(), item.keys) << item.title;
    }
    // Exactly two top-level menus, so no other menu exists.
    EXPECT_EQ(app.window->menuBar()->actions().size(), 2);

    menuItem(app, "pondril", "退出 pondril")->trigger();
    // The harness counts quit requests instead of ending the process.
    EXPECT_EQ(h.services.terminateRequests, 1);

    // The text items' keys are not taken by the menu: they reach the key monitor and the
    // focused control. So does undo's key, which the monitor takes first and undoes once.
    QSignalSpy copied(menuItem(app, "编辑", "复制"), &QAction::triggered);
    QSignalSpy undone(menuItem(app, "编辑", "撤销"), &QAction::triggered);
    app.selected = app.roots.front().id;
    // Adding a child leaves one entry in history, for the undo key to act on.
    app.addChild();
    app.scroll->setFocus();
    QTest::keyClick(app.scroll, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(app.scroll, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(copied.count(), 0);
    EXPECT_EQ(undone.count(), 0);
    EXPECT_TRUE(app.history.empty());
    // History is empty and the future holds one step, so the key undid exactly once while the menu
    // action never fired.
    EXPECT_EQ(app.future.size(), 1u);
    QTest::keyClick(app.scroll, Qt::Key_Q, Qt::ControlModifier);
    // Quit is not a text item; its key still quits, making a second request.
    EXPECT_EQ(h.services.terminateRequests, 2);

    // The search field.
    app.search->setText("hello");
    app.search->setFocus();
    // Starts with no selection, so select all is what selects the text.
    app.search->deselect();
    menuItem(app, "编辑", "全选")->trigger();
    EXPECT_EQ(app.search->selectedText().toStdString(), "hello");
    menuItem(app, "编辑", "剪切")->trigger();
    EXPECT_TRUE(app.search->text().isEmpty());
    // Cutting goes through the system clipboard, and paste puts the same text back.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "hello");
    menuItem(app, "编辑", "粘贴")->trigger();
    EXPECT_EQ(app.search->text().toStdString(), "hello");

    // A node's text editor.
    NodeField* field = app.fields.at(app.roots[0].id);
    // Opens the node's text editor, so the edit items act on it rather than on the search field.
    field->beginEditing(QPointF(230, 22));
    menuItem(app, "编辑", "全选")->trigger();
    menuItem(app, "编辑", "复制")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "节点文字");
    EXPECT_EQ(field->editor()->textCursor().selectedText().toStdString(), "节点文字");
}
