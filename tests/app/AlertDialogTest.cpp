// The program's real alert, run modally in its own event loop and answered with real keys.
#include "MapFixture.hpp"

#include "editor/MapScrollView.hpp"
#include "editor/SelectionCanvas.hpp"
#include "platform/AlertDialog.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

AlertRequest renameRequest(const QString& title) {
    AlertRequest request;
    request.message = "为这份思维图命名";
    request.buttons = {"保存", "取消"};
    request.textField = title;
    return request;
}

// Once the alert that opens next has the keyboard, runs `user` inside its event loop.
void whenAlertShows(std::function<void(QWidget& alert)> user) {
    QTimer::singleShot(0, [user] {
        QWidget* alert = QApplication::activeModalWidget();
        ASSERT_TRUE(alert);
        // Active as the application's window, not only as the active window's dialog.
        ASSERT_TRUE(QTest::qWaitFor([alert] { return QApplication::activeWindow() == alert; }));
        user(*alert);
    });
}

// The scripted services, with the program's own alerts.
struct RealAlerts : test::ScriptedServices {
    AlertResponse alert(QWidget* parent, const AlertRequest& request) override {
        alerts.push_back(request);
        return AlertDialog(parent, request).run();
    }
};

} // namespace

TEST(Alert, TextFieldHasTheKeyboardAboveTheButtons) {
    struct Case {
        const char* what;
        Qt::Key answer;
        int button;
    };
    const std::vector<Case> cases = {{"Return saves", Qt::Key_Return, 0},
                                     {"Escape cancels", Qt::Key_Escape, 1}};
    for (const Case& c : cases) {
        QWidget window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        AlertDialog alert(&window, renameRequest("旧标题"));
        whenAlertShows([&](QWidget& shown) {
            EXPECT_EQ(&shown, &alert);
            QLineEdit* field = alert.field();
            EXPECT_EQ(QApplication::focusWidget(), field) << c.what;
            EXPECT_EQ(field->size(), QSize(280, 26));
            const auto* buttons = alert.findChild<QDialogButtonBox*>();
            EXPECT_LE(field->geometry().bottom(), buttons->geometry().top()) << c.what;
            // The title is selected: typing replaces it at once.
            QTest::keyClicks(QApplication::focusWidget(), "new");
            QTest::keyClick(alert.windowHandle(), c.answer);
        });
        const AlertResponse response = alert.run();
        EXPECT_EQ(response.button, c.button) << c.what;
        EXPECT_EQ(response.fieldText, "new") << c.what;
    }
}

TEST(Alert, ReturnTakesTheFirstButtonAndEscapeTheLastOfSeveral) {
    for (const int count : {2, 3}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QWidget window;
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            AlertRequest request;
            request.message = "有改动没能保存";
            request.buttons = QStringList{"再试一次", "仍然退出", "取消"}.mid(3 - count);
            AlertDialog alert(&window, request);
            whenAlertShows([&](QWidget&) {
                QTest::keyClick(alert.windowHandle(), key);
                // A key the alert ignores leaves it open: the first button ends it then.
                QTimer::singleShot(2000, &alert, [&alert] { alert.buttons().front()->click(); });
            });
            EXPECT_EQ(alert.run().button, key == Qt::Key_Return ? 0 : count - 1)
                << count << " buttons, " << (key == Qt::Key_Return ? "Return" : "Escape");
        }
    }
}

TEST(Alert, AfterRenamingSpaceNeitherHidesTheSidebarNorPressesAButton) {
    MapFixture x;
    RealAlerts services;
    x.h.app = std::make_unique<App>(services);
    App& app = *x.h.app;
    delete app.canvas;
    app.canvas = new SelectionCanvas(&app);
    app.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    const Uuid record = app.records.at(0).id;

    whenAlertShows([](QWidget& alert) {
        QTest::keyClicks(QApplication::focusWidget(), "new");
        QTest::keyClick(alert.windowHandle(), Qt::Key_Return);
    });
    app.renameRecord(record);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(app.records.at(0).title, "new");

    // The offscreen platform has no window manager to hand the keyboard back to the window.
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    int clicks = 0;
    for (QAbstractButton* button : app.window->findChildren<QAbstractButton*>())
        QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, static_cast<QWidget*>(app.scroll));
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Space);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(app.directoryHidden);
    EXPECT_FALSE(services.defaults.contains("directoryHidden"));
    EXPECT_TRUE(app.directoryView->isVisible());
}

// A file name or a node's text may hold what looks like markup; the alert shows it as typed.
TEST(Alert, ShowsMarkupInItsTextsAsTyped) {
    AlertRequest request;
    request.message = "未能读取“<b>粗.mm”：Permission denied";
    request.informativeText = "<i>斜</i> &amp; <br>换行";
    QWidget window;
    AlertDialog alert(&window, request);
    alert.show();
    const std::vector<QString> texts = {request.message, request.informativeText};
    for (const QString& text : texts) {
        QLabel* shown = nullptr;
        for (QLabel* label : alert.findChildren<QLabel*>())
            if (label->text() == text)
                shown = label;
        ASSERT_TRUE(shown) << text.toStdString();
        // What the label paints does not change when it is told its text is plain.
        const QImage painted = shown->grab().toImage();
        shown->setTextFormat(Qt::PlainText);
        EXPECT_EQ(painted, shown->grab().toImage()) << text.toStdString();
    }
}
