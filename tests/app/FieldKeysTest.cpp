// Keys in a node field being edited: Backspace over emoji, and the keys coming back to the
// field after a menu of the menu bar.
#include "MapFixture.hpp"

#include "editor/NodeField.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

struct Editing : MapFixture {
    // 甲 holding `text`, edited with the caret at its end.
    NodeField* start(const std::string& text) {
        App& app = open({node("甲", {}), node("乙")});
        EXPECT_TRUE(QTest::qWaitForWindowActive(app.window));
        app.roots.at(0).text = text;
        app.render();
        app.selected = id.at("甲");
        app.focus();
        NodeField* field = app.fields.at(id.at("甲"));
        EXPECT_TRUE(field->isEditing());
        key(Qt::Key_End);
        return field;
    }
    void key(Qt::Key k) { QTest::keyClick(app().window->windowHandle(), k); }
    std::string text() { return app().roots.at(0).text; }
};

} // namespace

// Backspace takes an emoji away whole, however many code points make it; a combining mark of
// another script goes alone.
TEST(FieldKeys, BackspaceTakesAWholeEmoji) {
    const struct {
        const char* text;
        int backspaces;
        const char* left;
    } cases[] = {
        {"甲👨‍👩‍👧1️⃣", 2, "甲"},
        {"甲1️⃣", 1, "甲"},
        {"甲👨‍👩‍👧", 1, "甲"},
        {"甲🇨🇳", 1, "甲"},
        {"甲👍🏽", 1, "甲"},
        {"cafe\xCC\x81", 1, "cafe"},
        {"甲乙", 1, "甲"},
    };
    for (const auto& c : cases) {
        Editing x;
        x.start(c.text);
        for (int i = 0; i < c.backspaces; ++i)
            x.key(Qt::Key_Backspace);
        EXPECT_EQ(x.text(), c.left) << c.text;
    }
}

// A menu of the menu bar opened with the mouse and closed with Escape: the keys go on into
// the field, as before the menu opened.
TEST(FieldKeys, KeysComeBackToTheFieldAfterAMenuClosedWithEscape) {
    for (int menuIndex : {0, 1}) {
        Editing x;
        x.start("甲");
        QMenuBar* bar = x.app().mainMenu;
        ASSERT_TRUE(bar);
        QAction* title = bar->actions().at(menuIndex);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }));
        QTest::qWait(20);
        // The offscreen platform leaves the closed menu's window active.
        x.app().window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(x.app().window));
        for (Qt::Key k : {Qt::Key_A, Qt::Key_B})
            QTest::keyClick(x.app().window->windowHandle(), k);
        EXPECT_EQ(x.text(), "甲ab") << title->text().toStdString();
        EXPECT_FALSE(bar->hasFocus());
    }
}
