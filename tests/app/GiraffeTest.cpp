#include "AppHarness.hpp"
#include "MenuChoice.hpp"

#include "aids/GiraffeFloat.hpp"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace pondril;
using namespace pondril::test;

namespace {

// Launches with the window's content view at `size` when the giraffe is placed.
App& launchSized(AppHarness& h, QSize size) {
    App& app = h.launch();
    app.window->move(0, 0); // keep the giraffe, and so its menu, on the screen
    // The giraffe is placed on the event loop's next turn; resizing lays the window out now.
    app.window->resize(app.window->size() + size - app.window->centralWidget()->size());
    EXPECT_EQ(app.mascot, nullptr);
    EXPECT_EQ(app.window->centralWidget()->size(), size);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.mascot != nullptr; }));
    return app;
}

// Mouse events on the giraffe, with the pointer offset from its centre at the press.
class GiraffePointer {
public:
    explicit GiraffePointer(GiraffeFloat* giraffe) : giraffe_(giraffe) {}
    void press() {
        last_ = giraffe_->mapToGlobal(QPointF(28, 28));
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    }
    void moveBy(QPointF delta) {
        last_ += delta;
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    void release() { send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }

private:
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = giraffe_->mapFromGlobal(last_);
        QMouseEvent event(type, local, giraffe_->window()->mapFromGlobal(last_), last_, button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(giraffe_, &event);
    }
    GiraffeFloat* giraffe_;
    QPointF last_;
};

QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void closeMenus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != popup; }));
    }
}

} // namespace

TEST(Giraffe, IsPlacedFromTheStoredFractionsWithinMargins) {
    struct Case {
        QVariant x, y;
        QPoint bottomLeft; // x from the left, y from the bottom up to the giraffe's bottom
    };
    const std::vector<Case> cases = {
        {{}, {}, {1075, 45}},    // nothing stored: 0.94 and 0.07 of 1144 x 644
        {0.0, 0.0, {12, 38}},    // the left and bottom margins
        {1.0, 1.0, {1132, 580}}, // the right margin, 64 below the top
        {0.5, 0.25, {572, 161}}, {QString("junk"), {}, {12, 45}}, // a stored non-number counts as 0
    };
    for (const Case& c : cases) {
        AppHarness h;
        if (c.x.isValid())
            h.services.defaults["giraffeX"] = c.x;
        if (c.y.isValid())
            h.services.defaults["giraffeY"] = c.y;
        App& app = launchSized(h, QSize(1200, 700));
        ASSERT_NE(app.mascot, nullptr);
        GiraffeFloat* giraffe = app.mascot;
        EXPECT_EQ(giraffe->parentWidget(), app.window->centralWidget());
        EXPECT_EQ(giraffe->size(), QSize(56, 56));
        EXPECT_EQ(giraffe->bottomLeft(), c.bottomLeft) << c.x.toString().toStdString();
        EXPECT_EQ(giraffe->geometry().bottom() + 1, 700 - c.bottomLeft.y());
        EXPECT_TRUE(giraffe->isVisible());
        EXPECT_TRUE(giraffe->hasPicture());
        // In front of every other view of the content.
        EXPECT_EQ(app.window->centralWidget()->children().last(), giraffe);
        EXPECT_EQ(giraffe->toolTip(), "长颈鹿陪你想 · 点击灵感抽签 · 拖动换位置");
        EXPECT_EQ(giraffe->accessibleName(), "长颈鹿灵感助手");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(giraffe);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(giraffe->focusPolicy(), Qt::NoFocus); // clicking it keeps the node editor
        // Placing writes nothing, and a second install makes no second giraffe.
        EXPECT_EQ(h.services.defaults.contains("giraffeX"), c.x.isValid());
        app.installMascot();
        EXPECT_EQ(app.mascot, giraffe);
        EXPECT_EQ(app.window->centralWidget()->findChildren<GiraffeFloat*>().size(), 1);
    }
}

TEST(Giraffe, DragMovesWithinMarginsAndStoresTheFractionsOnRelease) {
    AppHarness h;
    App& app = launchSized(h, QSize(1200, 700));
    GiraffeFloat* giraffe = app.mascot;
    GiraffePointer pointer(giraffe);

    // Far into the lower right corner: held at the margins.
    pointer.press();
    pointer.moveBy({500, 500});
    EXPECT_EQ(giraffe->bottomLeft(), QPoint(1132, 38));
    EXPECT_FALSE(h.services.defaults.contains("giraffeX")); // only the release stores
    pointer.release();
    EXPECT_EQ(h.services.defaults.value("giraffeX").toDouble(), 1132.0 / 1144.0);
    EXPECT_EQ(h.services.defaults.value("giraffeY").toDouble(), 38.0 / 644.0);
    EXPECT_EQ(openMenu(), nullptr);

    // Up and left, then against the top and left margins; once dragging, one point moves it.
    pointer.press();
    pointer.moveBy({-300, -200});
    EXPECT_EQ(giraffe->bottomLeft(), QPoint(832, 238));
    pointer.moveBy({0, -1});
    EXPECT_EQ(giraffe->bottomLeft(), QPoint(832, 239));
    pointer.moveBy({-2000, -2000});
    EXPECT_EQ(giraffe->bottomLeft(), QPoint(12, 580));
    EXPECT_EQ(giraffe->y(), 64);
    pointer.release();
    EXPECT_EQ(h.services.defaults.value("giraffeX").toDouble(), 12.0 / 1144.0);
    EXPECT_EQ(h.services.defaults.value("giraffeY").toDouble(), 580.0 / 644.0);

    // The next launch places it from the stored fractions.
    h.app.reset();
    App& again = launchSized(h, QSize(1200, 700));
    EXPECT_EQ(again.mascot->bottomLeft(), QPoint(12, 580));
}

TEST(Giraffe, APressThatMovesLessThanFourPointsIsAClick) {
    struct Case {
        QPointF move;
        bool click;
    };
    const std::vector<Case> cases = {
        {{0, 0}, true},  {{3, 0}, true},   {{2, -2.5}, true},
        {{4, 0}, false}, {{0, -4}, false}, {{3, 3}, false},
    };
    AppHarness h;
    // Left of the middle, where its menu fits on the screen as it is asked to open.
    h.services.defaults["giraffeX"] = 0.1;
    h.services.defaults["giraffeY"] = 0.5;
    App& app = launchSized(h, QSize(1200, 700));
    GiraffeFloat* giraffe = app.mascot;
    for (const Case& c : cases) {
        const QPoint before = giraffe->bottomLeft();
        GiraffePointer pointer(giraffe);
        pointer.press();
        pointer.moveBy(c.move);
        pointer.release();
        QMenu* menu = openMenu();
        EXPECT_EQ(menu != nullptr, c.click) << c.move.x() << "," << c.move.y();
        if (c.click) {
            EXPECT_EQ(giraffe->bottomLeft(), before);
            EXPECT_TRUE(giraffe->nodding());
            EXPECT_EQ(menu->pos(), giraffe->mapToGlobal(QPoint(0, -4)));
            EXPECT_EQ(h.services.defaults.value("giraffeX"), QVariant(0.1));
        } else {
            EXPECT_NE(giraffe->bottomLeft(), before);
            EXPECT_NE(h.services.defaults.value("giraffeX"), QVariant(0.1));
            h.services.defaults["giraffeX"] = 0.1;
        }
        closeMenus();
    }
    // Pressing it through assistive technology opens the menu as a click does.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(giraffe);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([] { return openMenu() != nullptr; }));
    closeMenus();
}

TEST(Giraffe, KeepsItsDistanceToTheRightAndBottomWhenTheWindowIsResized) {
    AppHarness h;
    App& app = launchSized(h, QSize(1200, 700));
    GiraffeFloat* giraffe = app.mascot;
    QWidget* content = app.window->centralWidget();
    const int right = content->width() - giraffe->geometry().right();
    const QPoint bottomLeft = giraffe->bottomLeft();
    app.window->resize(app.window->size() - QSize(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return content->size() == QSize(1100, 600); }));
    EXPECT_EQ(content->width() - giraffe->geometry().right(), right);
    EXPECT_EQ(giraffe->bottomLeft().y(), bottomLeft.y());
    EXPECT_EQ(giraffe->x(), bottomLeft.x() - 100);
    EXPECT_FALSE(h.services.defaults.contains("giraffeX")); // the fractions stay as they were
}

TEST(Giraffe, MenuOffersTheDrawTheRevisitListAndRestAlsoDuringAPreview) {
    AppHarness h;
    App& app = launchSized(h, QSize(1200, 700));
    for (bool preview : {false, true}) {
        if (preview)
            app.deletedPath = h.storage() / "RecentlyDeleted" / "x.json";
        std::unique_ptr<QMenu> menu(app.makeMascotMenu());
        QStringList titles;
        for (QAction* item : menu->actions()) {
            titles << item->text();
            EXPECT_TRUE(item->isEnabled());
            EXPECT_TRUE(item->shortcut().isEmpty());
        }
        EXPECT_EQ(titles, QStringList({"✦ 灵感抽签", "看看待延展", "让长颈鹿休息"}));
    }
    std::unique_ptr<QMenu> menu(app.makeMascotMenu());
    chooseItem(menu->actions().at(2));
    EXPECT_TRUE(app.mascot->isHidden());
    EXPECT_EQ(h.services.defaults.value("giraffeHidden"), QVariant(true));
}

TEST(Giraffe, StaysHiddenAcrossLaunchesUntilShownFromTheExtendMenu) {
    AppHarness h;
    App& first = launchSized(h, QSize(1200, 700));
    const QPoint place = first.mascot->bottomLeft();
    first.hideGiraffe();
    EXPECT_TRUE(first.mascot->isHidden());
    EXPECT_EQ(first.mascot->bottomLeft(), place); // hiding keeps its place
    h.app.reset();

    App& second = launchSized(h, QSize(1200, 700));
    ASSERT_NE(second.mascot, nullptr);
    EXPECT_TRUE(second.mascot->isHidden());
    EXPECT_EQ(openMenu(), nullptr);

    second.showGiraffe();
    EXPECT_TRUE(second.mascot->isVisible());
    EXPECT_EQ(second.mascot->bottomLeft(), place);
    EXPECT_EQ(h.services.defaults.value("giraffeHidden"), QVariant(false));
    EXPECT_TRUE(second.mascot->nodding());
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 3);
    closeMenus();
    h.app.reset();

    App& third = launchSized(h, QSize(1200, 700));
    EXPECT_TRUE(third.mascot->isVisible());
}

TEST(Giraffe, ShowingBeforeTheLaunchTurnPlacesItThenAndOnlyOnce) {
    AppHarness h;
    App& app = h.launch();
    app.showGiraffe(); // chosen before the queued install ran
    ASSERT_NE(app.mascot, nullptr);
    GiraffeFloat* giraffe = app.mascot;
    EXPECT_NE(openMenu(), nullptr);
    closeMenus();
    AppHarness::wait(20);
    EXPECT_EQ(app.mascot, giraffe);
    EXPECT_EQ(app.window->centralWidget()->findChildren<GiraffeFloat*>().size(), 1);
}

TEST(Giraffe, NodsInAnswerToTypingAtMostOnceEveryTwentyFiveSeconds) {
    AppHarness h;
    App& app = launchSized(h, QSize(1200, 700));
    GiraffeFloat* giraffe = app.mascot;

    // The first change after launch nods it.
    EXPECT_FALSE(giraffe->nodding());
    const Date before = Date::now();
    app.respondMascot();
    EXPECT_TRUE(giraffe->nodding());
    const Date nodded = app.lastMascotResponse;
    EXPECT_GE(nodded, before);
    EXPECT_LE(nodded, Date::now());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !giraffe->nodding(); }, 2000));
    EXPECT_EQ(giraffe->rotation(), 0.0);

    // Further changes within 25 seconds: no nod, the time stays.
    app.respondMascot();
    app.respondMascot();
    EXPECT_FALSE(giraffe->nodding());
    EXPECT_EQ(app.lastMascotResponse, nodded);
    app.lastMascotResponse = Date::now() + -24.5;
    const Date recent = app.lastMascotResponse;
    app.respondMascot();
    EXPECT_FALSE(giraffe->nodding());
    EXPECT_EQ(app.lastMascotResponse, recent);

    // More than 25 seconds later it nods again.
    app.lastMascotResponse = Date::now() + -25.5;
    app.respondMascot();
    EXPECT_TRUE(giraffe->nodding());
    EXPECT_GT(app.lastMascotResponse, recent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !giraffe->nodding(); }, 2000));

    // A hidden giraffe neither nods nor moves the time stamp.
    app.hideGiraffe();
    app.lastMascotResponse = Date::distantPast();
    app.respondMascot();
    EXPECT_FALSE(giraffe->nodding());
    EXPECT_EQ(app.lastMascotResponse, Date::distantPast());
}

TEST(Giraffe, NodTiltsThroughItsKeyFramesAndARepeatRestartsIt) {
    AppHarness h;
    App& app = launchSized(h, QSize(1200, 700));
    GiraffeFloat* giraffe = app.mascot;
    giraffe->nod();
    auto* animation = giraffe->findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 600);
    animation->pause();
    const std::vector<std::pair<int, double>> frames = {{0, 0.0},    {90, -0.035}, {180, -0.07},
                                                        {390, 0.06}, {495, 0.03},  {600, 0.0}};
    for (const auto& [ms, angle] : frames) {
        animation->setCurrentTime(ms);
        EXPECT_NEAR(giraffe->rotation(), angle, 1e-9) << ms;
    }
    animation->setCurrentTime(300);
    giraffe->nod(); // starts over
    EXPECT_TRUE(giraffe->nodding());
    EXPECT_LT(animation->currentTime(), 100);
}

namespace {

// The largest difference of one colour channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

} // namespace

// The badge keeps its shadow between repaints; what shows must stay what Qt's own drop shadow
// draws for the badge as it looks at that moment, at either pixel ratio and through a nod. The
// kept shadow is blended onto the map in one step rather than two, which may round a faint
// pixel of it one level apart.
TEST(Giraffe, ShadowIsQtsDropShadowOfTheBadgeAsItLooksNow) {
    AppHarness h;
    App& app = launchSized(h, QSize(1200, 700));
    GiraffeFloat* giraffe = app.mascot;
    QWidget* content = app.window->centralWidget();
    auto* animation = giraffe->findChild<QVariantAnimation*>();
    ASSERT_NE(animation, nullptr);
    auto* kept = qobject_cast<QGraphicsDropShadowEffect*>(giraffe->graphicsEffect());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->color(), QColor::fromRgbF(0, 0, 0, 0.14f));
    EXPECT_EQ(kept->blurRadius(), 8);
    EXPECT_EQ(kept->offset(), QPointF(0, 2));

    // The badge and the shadow around it, from the content's own drawing.
    const QRect around = giraffe->geometry().adjusted(-12, -12, 12, 12);
    const auto shown = [&](qreal ratio) {
        QImage image(around.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        content->render(&image, QPoint(), QRegion(around));
        return image;
    };
    const std::vector<int> tilts = {0, 180, 0, 390, 390};
    giraffe->nod();
    animation->pause();
    std::vector<std::vector<QImage>> cached;
    for (int ms : tilts) {
        animation->setCurrentTime(ms);
        cached.push_back({shown(1), shown(2), shown(1)});
    }

    auto* plain = new QGraphicsDropShadowEffect;
    plain->setColor(kept->color());
    plain->setBlurRadius(kept->blurRadius());
    plain->setOffset(kept->offset());
    giraffe->setGraphicsEffect(plain);
    for (std::size_t i = 0; i < tilts.size(); ++i) {
        SCOPED_TRACE(tilts[i]);
        animation->setCurrentTime(tilts[i]);
        const QImage once = shown(1);
        // The shadow shows below the badge, on the white map.
        const QPoint below(around.width() / 2, around.height() - 12 + 2);
        EXPECT_LT(qRed(once.pixel(below)), 250);
        EXPECT_LE(largestDifference(cached[i][0], once), 1);
        EXPECT_LE(largestDifference(cached[i][1], shown(2)), 1);
        EXPECT_EQ(cached[i][2], cached[i][0]);
    }
}
