#include "platform/Popover.hpp"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;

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
