#include "HoldsKeyboard.hpp"

#include "platform/Popover.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::holdsKeyboard;

namespace {

// A control that acts on Escape itself.
struct EscapeTaker : QLineEdit {
    using QLineEdit::QLineEdit;
    int escapes = 0;
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape)
            return QLineEdit::keyPressEvent(event);
        ++escapes;
        event->accept();
    }
};

void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

} // namespace

TEST(Popover, OpensBesideItsAnchorAndClosesOnAPressElsewhere) {
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    auto* field = new QWidget(&window);
    field->setGeometry(50, 40, 260, 24);
    window.show();

    Popover popover(new QLabel("结果"), QSize(300, 200));
    int closes = 0;
    popover.onClose = [&] {
        ++closes;
    };
    popover.showRelativeTo(field->rect(), field, Popover::Edge::maxY);
    ASSERT_TRUE(popover.isShown());
    QPoint fieldBottom = field->mapToGlobal(QPoint(0, field->height()));
    EXPECT_EQ(popover.geometry().top(), fieldBottom.y());
    EXPECT_EQ(popover.x(), field->mapToGlobal(QPoint(0, 0)).x() + (260 - 302) / 2);
    EXPECT_EQ(popover.size(), QSize(302, 202));

    // A press inside the popover keeps it; one in the window closes it, once.
    QTest::mousePress(popover.content(), Qt::LeftButton);
    EXPECT_TRUE(popover.isShown());
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(closes, 1);

    popover.showRelativeTo(field->rect(), field, Popover::Edge::maxX);
    EXPECT_EQ(popover.geometry().left(), field->mapToGlobal(QPoint(field->width(), 0)).x());
    popover.closePopover();
    EXPECT_EQ(closes, 2);
}

// A shown popover that grows or shrinks stays beside its anchor, on every edge, wherever the
// window system last said the window was: under a window manager that report can be the
// screen's origin, and a resize alone would move the popover there.
TEST(Popover, AResizedOneKeepsItsPlaceBesideItsAnchor) {
    QWidget window;
    window.setGeometry(20, 200, 600, 400); // all three places on the screen
    auto* field = new QWidget(&window);
    field->setGeometry(100, 60, 260, 24);
    window.show();
    const QRect anchor(field->mapToGlobal(QPoint(0, 0)), field->size());

    struct Case {
        Popover::Edge edge;
        QPoint (*corner)(const QRect& anchor, QSize size);
    };
    const Case cases[] = {
        {Popover::Edge::maxY,
         [](const QRect& a, QSize s) {
             return QPoint(a.x() + (a.width() - s.width()) / 2, a.bottom() + 1);
         }},
        {Popover::Edge::minY,
         [](const QRect& a, QSize s) {
             return QPoint(a.x() + (a.width() - s.width()) / 2, a.top() - s.height());
         }},
        {Popover::Edge::maxX,
         [](const QRect& a, QSize s) {
             return QPoint(a.right() + 1, a.y() + (a.height() - s.height()) / 2);
         }},
    };
    for (const Case& c : cases) {
        Popover popover(new QLabel("结果"), QSize(300, 380), &window);
        popover.showRelativeTo(field->rect(), field, c.edge);
        popover.move(0, 0); // where the window system may report a freshly framed window
        popover.setContentSize(QSize(300, 117));
        EXPECT_EQ(popover.size(), QSize(302, 119));
        EXPECT_EQ(popover.pos(), c.corner(anchor, QSize(302, 119)));
        popover.setContentSize(QSize(300, 186)); // growing again
        EXPECT_EQ(popover.geometry(), QRect(c.corner(anchor, QSize(302, 188)), QSize(302, 188)));
        EXPECT_EQ(popover.minimumSize(), popover.maximumSize()); // the user cannot resize it
    }
}

// A transient popover also closes when the user turns to another program; a semi-transient
// one stays until the next press in the program.
TEST(Popover, OnlyATransientOneClosesWhenTheProgramIsLeft) {
    QWidget anchor;
    anchor.resize(200, 30);
    anchor.show();
    Popover transient(new QLabel("念头"), QSize(200, 100), nullptr, Popover::Behaviour::transient);
    Popover semiTransient(new QLabel("结果"), QSize(200, 100));
    transient.showRelativeTo(anchor.rect(), &anchor, Popover::Edge::maxY);
    semiTransient.showRelativeTo(anchor.rect(), &anchor, Popover::Edge::minY);

    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(transient.isShown());
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(transient.isShown());
    EXPECT_TRUE(semiTransient.isShown());
}

// Escape that no control takes closes the popovers of the window it is pressed in, once; a
// control that acts on Escape keeps it, and other keys and other windows' popovers are left.
TEST(Popover, AnEscapeNoControlTakesClosesIt) {
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    auto* field = new QLineEdit(&window);
    field->setGeometry(20, 20, 200, 24);
    auto* taker = new EscapeTaker(&window);
    taker->setGeometry(20, 60, 200, 24);
    showActive(window);
    field->setFocus();

    Popover popover(new QLabel("结果"), QSize(300, 200), &window);
    Popover elsewhere(new QLabel("别处"), QSize(200, 100));
    int closes = 0;
    popover.onClose = [&] {
        ++closes;
    };
    popover.showRelativeTo(field->rect(), field, Popover::Edge::maxY);
    elsewhere.showRelativeTo(field->rect(), field, Popover::Edge::minY);
    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(field->text(), "a");

    taker->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(taker->escapes, 1);

    field->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(elsewhere.isShown());
    EXPECT_TRUE(holdsKeyboard(field));
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(field->text(), "a");
}

// A popover whose content has the keyboard closes on Escape and gives the keyboard back to
// the control of its window that had it; so does one closed by code, as its close button does.
TEST(Popover, OneThatHadTheKeyboardGivesItBackToItsWindow) {
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    auto* before = new QLineEdit(&window);
    showActive(window);
    before->setFocus();

    auto* note = new QPlainTextEdit;
    Popover popover(note, QSize(300, 200), &window);
    popover.setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    for (bool byEscape : {true, false}) {
        popover.showRelativeTo(before->rect(), before, Popover::Edge::maxY);
        popover.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QGuiApplication::focusWindow() == popover.windowHandle(); }));
        note->setFocus();
        ASSERT_TRUE(holdsKeyboard(note));
        if (byEscape)
            QTest::keyClick(popover.windowHandle(), Qt::Key_Escape);
        else
            popover.closePopover();
        EXPECT_FALSE(popover.isShown());
        EXPECT_TRUE(holdsKeyboard(before)) << byEscape;
    }
    EXPECT_EQ(note->toPlainText(), "");
}
