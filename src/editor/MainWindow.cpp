// The menu, the window and its fixed controls, built once at launch.
#include "editor/App.hpp"

#include "editor/Appearance.hpp"
#include "editor/FlippedView.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/SelectionCanvas.hpp"
#include "editor/WindowViews.hpp"
#include "library/HistoryCalendar.hpp"
#include "platform/Services.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace pondril {

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color) {
    auto* view = new QLabel(text);
    view->setFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, color);
    view->setPalette(palette);
    return view;
}

void fillBackground(QWidget* view, const QColor& color) {
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
}

// An inline, borderless button tinted in `tint`; `background` alpha 0 leaves it clear.
void styleInline(QPushButton* button, const QFont& font, const QColor& tint, double backgroundAlpha,
                 int cornerRadius) {
    button->setFont(font);
    button->setCursor(Qt::ArrowCursor);
    QColor background = tint, pressed = tint;
    background.setAlphaF(static_cast<float>(backgroundAlpha));
    pressed.setAlphaF(static_cast<float>(backgroundAlpha + 0.12));
    button->setStyleSheet(
        buttonStyle(tint, background, cornerRadius, "padding: 3px 8px;", pressed));
}

// The window's buttons never take the keyboard, by click or by Tab, so Space and Return keep
// acting on the map. A rounded one of the top bar is as wide as its title, not the style's 80.
QPushButton* pushButton(const QString& title, bool rounded = false) {
    QPushButton* button = rounded ? new RoundedButton(title) : new QPushButton(title);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Escape out of a menu that the mouse opened leaves Qt's menu bar holding the keyboard, its
// title marked, as though the menu had been opened from the keyboard; the next keys would
// walk the menu bar. The platform's menu bar never holds the keyboard: the keys go back to
// where they were when the menu opened, a field being edited included. A menu opened from
// the keyboard (Alt, F10) goes on being walked.
void giveKeysBackAfter(QMenuBar* bar, QMenu* menu) {
    auto before = std::make_shared<QPointer<QWidget>>();
    QObject::connect(menu, &QMenu::aboutToShow, bar, [bar, before] {
        QWidget* focus = QApplication::focusWidget();
        *before = bar->hasFocus() || (focus && focus->window() == QApplication::activePopupWidget())
                      ? nullptr
                      : focus;
    });
    QObject::connect(menu, &QMenu::aboutToHide, bar, [bar, before] {
        // Once the menu has closed and the menu bar has taken the keyboard.
        QTimer::singleShot(0, bar, [bar, before] {
            QPointer<QWidget> back = std::exchange(*before, nullptr);
            if (!back || !bar->hasFocus() || QApplication::activePopupWidget())
                return;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &escape);
            if (back && !back->hasFocus())
                back->setFocus(Qt::MenuBarFocusReason);
        });
    });
}

} // namespace

void App::buildMainMenu() {
    // The menu bar goes into the window when that is built, the next step.
    auto* bar = new QMenuBar;
    QMenu* application = bar->addMenu("pondril");
    QAction* quit = application->addAction("退出 pondril");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [this] { services.terminate(); });

    QMenu* edit = bar->addMenu("编辑");
    QAction* undo = edit->addAction("撤销");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, [this] { undoAction(); });
    const std::pair<const char*, std::pair<Qt::Key, TextAction>> textItems[] = {
        {"剪切", {Qt::Key_X, TextAction::Cut}},
        {"复制", {Qt::Key_C, TextAction::Copy}},
        {"粘贴", {Qt::Key_V, TextAction::Paste}},
        {"全选", {Qt::Key_A, TextAction::SelectAll}},
    };
    for (const auto& [title, item] : textItems) {
        QAction* action = edit->addAction(title);
        action->setShortcut(QKeySequence(Qt::CTRL | item.first));
        // The keys themselves go to the key monitor and the focused control, which handle
        // them; the item shows them and acts when chosen.
        action->setShortcutContext(Qt::WidgetShortcut);
        TextAction text = item.second;
        connect(action, &QAction::triggered, this, [this, text] { performTextAction(text); });
    }
    for (QMenu* menu : {application, edit})
        giveKeysBackAfter(bar, menu);
    mainMenu = bar;
}

void App::buildWindow() {
    auto* main = new MainWindow;
    main->setWindowTitle("pondril · 给念头一点空间");
    // The menu bar sits inside the window here, above the content view: the window is taller
    // by its height, so that the content has its own size. The minimum leaves the content
    // 1040 wide and higher than the frame's 480 less a title bar.
    main->setMinimumSize(1040, 480);
    int menuHeight = 0;
    if (mainMenu) {
        main->setMenuBar(mainMenu);
        if (!mainMenu->isNativeMenuBar())
            menuHeight = mainMenu->sizeHint().height();
    }
    main->resize(1100, 740 + menuHeight);
    QByteArray frame = services.defaultValue("QuiverfenWindow").toByteArray();
    if (!frame.isEmpty())
        main->restoreGeometry(frame);
    if (QScreen* screen = main->screen()) {
        QRect outer = main->frameGeometry();
        outer.moveCenter(screen->availableGeometry().center());
        main->move(outer.topLeft());
    }
    QPointer<App> self(this);
    main->onFrameChange = [self, main] {
        if (self)
            self->services.setDefaultValue("QuiverfenWindow", main->saveGeometry());
    };
    window = main;

    auto* content = new ContentView;
    fillBackground(content, Qt::white);
    main->setCentralWidget(content);
    contentView = content;

    auto* top = new TopBar(content);
    fillBackground(top, calibratedWhite(0.96f));
    auto* stack = new QWidget(top);
    auto* row = new QHBoxLayout(stack);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(label("pondril", systemFont(19, QFont::DemiBold), green));
    delete directoryButton;
    directoryButton = pushButton(QString(), true);
    directoryButton->setFont(systemFont(13));
    connect(directoryButton, &QPushButton::clicked, this, [this] { toggleDirectory(); });
    row->addWidget(directoryButton);
    const std::pair<const char*, void (App::*)(QWidget*)> menus[] = {
        {"延展 ▾", &App::extendMenu},
        {"新增节点 ▾", &App::addNodeMenu},
        {"调整节点 ▾", &App::adjustNodeMenu},
    };
    auto command = [&](const char* title) {
        QPushButton* button = pushButton(title, true);
        button->setFont(systemFont(13));
        return button;
    };
    for (const auto& [title, action] : menus) {
        QPushButton* button = command(title);
        connect(button, &QPushButton::clicked, this,
                [this, button, action = action] { (this->*action)(button); });
        row->addWidget(button);
    }
    QPushButton* foldButton = command("折叠 / 展开");
    connect(foldButton, &QPushButton::clicked, this, [this] { fold(); });
    row->addWidget(foldButton);
    QPushButton* toggleButton = command("切换视图");
    connect(toggleButton, &QPushButton::clicked, this, [this] { toggle(); });
    row->addWidget(toggleButton);
    QPushButton* shareButton = command("分享");
    connect(shareButton, &QPushButton::clicked, this,
            [this, shareButton] { shareMenu(shareButton); });
    row->addWidget(shareButton);
    top->stack = stack;

    // Linux window managers take no title-bar accessory: the Chinese motto sits in an
    // accessory 360 wide at the top bar's right, above the English one.
    auto* accessory = new QWidget(top);
    accessory->resize(360, 28);
    QLabel* chinese = label("在需要行动的关键位置，将重要信息外化。",
                            systemFont(13, QFont::DemiBold), labelColor());
    chinese->setParent(accessory);
    chinese->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->mottoAccessory = accessory;
    top->chineseMotto = chinese;
    QLabel* english = label("Externalize important information at key points of performance.",
                            systemFont(12), secondaryLabelColor());
    english->setParent(top);
    english->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->englishMotto = english;
    content->topBar = top;
}

void App::buildSidebar() {
    auto* content = static_cast<ContentView*>(contentView.data());
    auto* panel = new SidebarPanel(content);
    delete directoryView;
    directoryView = panel;
    fillBackground(panel, calibratedWhite(0.965f));
    directoryLeading = &content->directoryLeading;

    auto* stack = new QWidget(panel);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(label("我的思维图", systemFont(14, QFont::DemiBold), labelColor()));

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    QPushButton* newButton = pushButton("＋ 新建记录");
    styleInline(newButton, systemFont(12, QFont::Medium), green, 0.08, 7);
    newButton->setFixedWidth(100);
    connect(newButton, &QPushButton::clicked, this, [this] { newRecord(); });
    QPushButton* importButton = pushButton("导入");
    styleInline(importButton, systemFont(12), green, 0, 0);
    connect(importButton, &QPushButton::clicked, this, [this] { importExternalMap(); });
    first->addWidget(newButton);
    first->addWidget(importButton);
    column->addLayout(first);

    delete revisitButton;
    revisitButton = pushButton("待延展");
    styleInline(revisitButton, systemFont(12, QFont::Medium), green, 0.06, 7);
    connect(revisitButton, &QPushButton::clicked, this, [this] { showRevisit(revisitButton); });
    column->addWidget(revisitButton, 0, Qt::AlignLeft);

    calendarView->setFixedSize(188, 202);
    column->addWidget(calendarView, 0, Qt::AlignLeft);
    QPointer<App> self(this);
    calendarView->onDay = [self](Date day) {
        if (self)
            self->pickDay(day);
    };

    auto* filters = new QHBoxLayout;
    filters->setSpacing(4);
    auto filter = [&](const char* title, int width) {
        QPushButton* button = pushButton(title);
        styleInline(button, systemFont(12), labelColor(), 0, 7);
        button->setFixedSize(width, 28);
        filters->addWidget(button);
        return button;
    };
    allDatesButton = filter("全部", 52);
    todayDatesButton = filter("今天", 52);
    deletedDatesButton = filter("最近删除", 76);
    filters->addStretch();
    connect(allDatesButton, &QPushButton::clicked, this, [this] { clearDateFilter(); });
    connect(todayDatesButton, &QPushButton::clicked, this, [this] { showToday(); });
    connect(deletedDatesButton, &QPushButton::clicked, this,
            [this] { showTrash(deletedDatesButton); });
    column->addLayout(filters);
    panel->stack = stack;

    auto* list = new QScrollArea(panel);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setWidgetResizable(false);
    list->setFocusPolicy(Qt::NoFocus);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet("QScrollArea { background: transparent; }");
    list->setWidget(sidebar);
    sidebar->setAutoFillBackground(false); // the list shows the panel through it
    panel->recordList = list;
    content->panel = panel;
}

void App::buildSearchField() {
    auto* content = static_cast<ContentView*>(contentView.data());
    search->setParent(content);
    search->setPlaceholderText("搜索全部思维图…");
    search->setClearButtonEnabled(true);
    search->setFont(systemFont(13));
    // Every change of the text searches at once, without waiting for Return.
    connect(search, &QLineEdit::textEdited, this, [this] { findNode(); });
    // Escape clears it; the key monitor leaves Escape alone, and popovers close on it.
    installSearchFieldEscape();
    content->search = search;
}

void App::buildMapView() {
    auto* content = static_cast<ContentView*>(contentView.data());
    scroll->setParent(content);
    scroll->setScene(canvas);
    if (auto* main = qobject_cast<MainWindow*>(window.data()))
        main->restingFocus = scroll;
    setDocumentSize(5000, 4600);
    content->map = scroll;
}

void App::buildZoomBar() {
    auto* content = static_cast<ContentView*>(contentView.data());
    auto* bar = new QWidget(content);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QPushButton* smaller = pushButton("−");
    connect(smaller, &QPushButton::clicked, this, [this] { decreaseZoom(); });
    QPushButton* larger = pushButton("＋");
    connect(larger, &QPushButton::clicked, this, [this] { increaseZoom(); });
    QPushButton* actual = pushButton("100%");
    connect(actual, &QPushButton::clicked, this, [this] { resetZoom(); });
    QPushButton* whole = pushButton("显示整张图");
    connect(whole, &QPushButton::clicked, this, [this] { fitMap(); });
    zoomLabel->setFont(systemFont(13));
    row->addWidget(smaller);
    row->addWidget(zoomLabel);
    row->addWidget(larger);
    row->addWidget(actual);
    row->addWidget(whole);
    content->zoomBar = bar;
}

void App::buildStatusLine() {
    auto* content = static_cast<ContentView*>(contentView.data());
    status->setParent(content);
    status->setTextFormat(Qt::PlainText); // it names the record by its title
    status->setFont(systemFont(11));
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, secondaryLabelColor());
    status->setPalette(palette);
    content->status = status;
    content->layoutViews();
}

void App::connectCanvasCallbacks() {
    SelectionCanvas* map = selectionCanvas();
    if (!map)
        return;
    QPointer<App> self(this);
    map->onPanStart = [self] {
        if (self)
            self->panStarted();
    };
    map->onSelection = [self](const QRectF& rect) {
        if (self)
            self->selectNodesInRect(rect);
    };
}

void App::performTextAction(TextAction action) {
    QKeySequence::StandardKey key = QKeySequence::Copy;
    switch (action) {
    case TextAction::Cut:
        key = QKeySequence::Cut;
        break;
    case TextAction::Copy:
        key = QKeySequence::Copy;
        break;
    case TextAction::Paste:
        key = QKeySequence::Paste;
        break;
    case TextAction::SelectAll:
        key = QKeySequence::SelectAll;
        break;
    }
    QKeySequence sequence(key);
    QWidget* target = QApplication::focusWidget();
    if (sequence.isEmpty() || !target)
        return;
    QKeyCombination combination = sequence[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(target, &release);
}

} // namespace pondril
