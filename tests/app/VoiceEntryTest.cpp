// Starting dictation: the microphone button's action and the Space hold with its release.
#include "CanvasEvents.hpp"
#include "FakeSpeech.hpp"
#include "MapFixture.hpp"

#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "voice/VoiceInput.hpp"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::FakeSpeech;
using pondril::test::MapFixture;

namespace {

// The status while a started dictation waits for its permission answers; the tests compare it
// whole.
const std::string preparing = "正在准备本机中文语音…";

// Space presses and releases that got past the application's key monitor to one widget.
struct SpaceSpy : QObject {
    // As an event filter the spy sees only what reaches this widget, so a count of zero means the
    // application's key monitor consumed the event first.
    explicit SpaceSpy(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            ++(event->type() == QEvent::KeyPress ? presses : releases);
        // Returning false passes every event on, so the spy never changes what the widget does;
        // auto-repeated presses count as presses too.
        return false;
    }
    int presses = 0;
    int releases = 0;
};

// The fake services first, so that they outlive the App and its dictation.
struct Voice {
    FakeSpeech speech;
    MapFixture x;

    App& open(Forest roots) {
        // The fake must be set on what x.h.make() returns before x.open launches the App.
        x.h.make().speech = &speech;
        App& app = x.open(std::move(roots));
        // This is EXPECT, not ASSERT, because a helper that returns a reference cannot use ASSERT;
        // the simulated keys need the window active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(app.window));
        return app;
    }
    App& app() { return x.app(); }
    QWindow* window() { return app().window->windowHandle(); }
    void spaceDown(bool repeat = false) {
        // simulateEvent can mark a press as auto-repeated, and its text is what a focused text
        // field would type.
        QTest::simulateEvent(window(), true, Qt::Key_Space, Qt::NoModifier, " ", repeat);
    }
    void spaceUp() { QTest::keyRelease(window(), Qt::Key_Space); }
    void selectField(const char* name) {
        app().selected = x.id[name];
        // This ASSERT returns only from the helper, so the calling test runs on after a failure.
        ASSERT_TRUE(app().focusField(x.id[name]));
    }
    SelectionCanvas* canvas() { return app().selectionCanvas(); }
};

} // namespace

TEST(VoiceEntry, ReleasingSpaceBeforeTheHoldEndsDictatesNothing) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    v.selectField("A");
    SpaceSpy spy(app.scroll);
    // The press starts the gesture and schedules the hold task that would begin dictation if the
    // key stayed down.
    v.spaceDown();
    EXPECT_TRUE(app.spaceGestureActive);
    EXPECT_TRUE(v.canvas()->spaceHeld);
    EXPECT_TRUE(app.voiceHoldTask);
    v.spaceDown(true);
    v.spaceDown(true);
    // 100 ms is short of the hold; the other tests see dictation only after waiting 500 ms.
    QTest::qWait(100);
    v.spaceUp();
    EXPECT_EQ(spy.presses, 0);  // the press and its repeats are swallowed
    EXPECT_EQ(spy.releases, 0); // and so is the release of the gesture
    EXPECT_FALSE(app.spaceGestureActive);
    EXPECT_FALSE(v.canvas()->spaceHeld);
    EXPECT_FALSE(app.voiceHoldTask);
    EXPECT_EQ(app.scroll->viewport()->cursor().shape(), Qt::ArrowCursor);
    // The further wait would let any leftover hold task fire before the checks that nothing was
    // begun.
    QTest::qWait(300);
    EXPECT_EQ(app.voice, nullptr);
    EXPECT_TRUE(v.speech.locales.empty());
    EXPECT_EQ(v.x.shape(), "A");
}

TEST(VoiceEntry, HoldingSpaceDictatesUntilItIsReleased) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    v.selectField("A");
    v.spaceDown();
    // Waiting 500 ms outlasts the hold, so the hold task has made a held VoiceInput.
    QTest::qWait(500);
    ASSERT_TRUE(app.voice);
    EXPECT_TRUE(app.voice->held);
    EXPECT_EQ(v.speech.locales, std::vector<QString>{"zh-CN"});
    EXPECT_EQ(v.x.status(), preparing);
    v.speech.answerAuthorization(SpeechAuthorization::authorized);
    v.speech.answerMicrophone(true);
    ASSERT_TRUE(app.voice->running);
    EXPECT_EQ(app.dictationNode(), v.x.id["A"]);
    // A dictation begun by the hold stops recording on release and moves on to finishing the
    // transcript.
    v.spaceUp();
    EXPECT_FALSE(app.voice->running);
    EXPECT_FALSE(app.voice->held);
    EXPECT_EQ(v.x.status(), "正在完成转写…");
}

TEST(VoiceEntry, NoNodeSelectedSaysSoAndTheReleaseIsStillSwallowed) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    // With no selection and no focused field or canvas item, the hold has no node to dictate into.
    app.selected = std::nullopt;
    app.scroll->setFocus();
    app.canvas->setFocusItem(nullptr);
    SpaceSpy spy(app.scroll);
    v.spaceDown();
    QTest::qWait(500);
    EXPECT_EQ(v.x.status(), "请先选中一个节点");
    v.spaceUp();
    EXPECT_EQ(spy.releases, 0);
}

TEST(VoiceEntry, APanDuringTheHoldNeverStartsDictation) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    v.selectField("A");
    v.spaceDown();
    // Pressing 80 points beyond the node's frame hits empty canvas, so dragging with Space down
    // pans.
    pondril::test::Pointer pointer(app);
    QRectF a = app.fields.at(v.x.id["A"])->frame();
    pointer.press(a.bottomRight() + QPointF(80, 80));
    pointer.moveBy(QPoint(30, 30));
    EXPECT_TRUE(v.canvas()->isPanning);
    // The pan must cancel the hold task: 500 ms later there is still no VoiceInput.
    QTest::qWait(500);
    EXPECT_EQ(app.voice, nullptr);
    pointer.releaseHere();
    v.spaceUp();
}

TEST(VoiceEntry, SpaceWhileEditingIsTypedAndStillStartsTheGesture) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    app.selected = v.x.id["A"];
    // app.focus puts the field in editing and End moves the caret past "A", so typed spaces follow
    // it.
    app.focus();
    QTest::keyClick(v.window(), Qt::Key_End);
    // Option-Space is the text's alone.
    QTest::keyPress(v.window(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_FALSE(app.spaceGestureActive);
    QTest::keyRelease(v.window(), Qt::Key_Space, Qt::AltModifier);
    v.spaceDown();
    EXPECT_TRUE(app.spaceGestureActive);
    EXPECT_TRUE(app.voiceHoldTask);
    v.spaceDown(true); // repeats are not typed
    v.spaceUp();
    // The size counts bytes: "A" and the two typed presses, so a typed repeat would add to it.
    EXPECT_EQ(app.roots[0].text.substr(0, 1), "A");
    EXPECT_EQ(app.roots[0].text.size(), 3u) << app.roots[0].text;
}

TEST(VoiceEntry, SpaceInTheSearchFieldStartsNoGesture) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    app.selected = v.x.id["A"];
    app.search->setFocus();
    SpaceSpy spy(app.search);
    QTest::keyClick(v.window(), Qt::Key_Space);
    EXPECT_FALSE(app.spaceGestureActive);
    EXPECT_FALSE(app.voiceHoldTask);
    // Here Space is ordinary typing, and its release arrives at the field unswallowed.
    EXPECT_EQ(app.search->text(), " ");
    EXPECT_EQ(spy.releases, 1);
}

TEST(VoiceEntry, ThePreviewStartsNoDictationAndSaysNothing) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    // Setting deletedPath and rendering shows a deleted record's preview.
    app.deletedPath = v.x.h.storage() / "RecentlyDeleted" / "x.json";
    app.render();
    v.selectField("A");
    // A marker that any dictation message would overwrite.
    app.status->setText("（提示）");
    v.spaceDown();
    QTest::qWait(500);
    v.spaceUp();
    app.startVoice();
    EXPECT_EQ(app.voice, nullptr);
    EXPECT_EQ(v.x.status(), "（提示）");
}

TEST(VoiceEntry, TheButtonsDictationIgnoresSpaceReleasesButAHoldStopsIt) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    v.selectField("A");
    // The button's dictation is not held, so Space releases have no claim on it.
    app.startVoice();
    ASSERT_TRUE(app.voice);
    EXPECT_FALSE(app.voice->held);
    v.speech.answerAuthorization(SpeechAuthorization::authorized);
    v.speech.answerMicrophone(true);
    ASSERT_TRUE(app.voice->running);
    // Focus goes back to the field so the next presses take the gesture path.
    v.selectField("A");
    v.spaceDown();
    // A tap shorter than the hold leaves the button's recording running.
    v.spaceUp();
    EXPECT_TRUE(app.voice->running);
    v.spaceDown();
    // A full hold stops the running dictation instead of beginning another, so only one locale is
    // ever asked for.
    QTest::qWait(500);
    EXPECT_FALSE(app.voice->running);
    EXPECT_EQ(v.x.status(), "正在完成转写…");
    v.spaceUp();
    EXPECT_EQ(v.speech.locales.size(), 1u);
}

TEST(VoiceEntry, SetFieldTextShowsTheTextWithoutChangingTheMap) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    app.setFieldText(v.x.id["A"], "语音");
    EXPECT_EQ(app.fields.at(v.x.id["A"])->stringValue().toStdString(), "语音");
    EXPECT_EQ(v.x.shape(), "A");
    // An id with no field is ignored; the call need only return.
    app.setFieldText(Uuid::random(), "x"); // no field: nothing
}

TEST(VoiceEntry, SpaceRepeatsOfTheGestureAreSwallowedEvenInAnotherWindow) {
    Voice v;
    App& app = v.open({v.x.node("A")});
    v.selectField("A");
    v.spaceDown();
    QWidget panel;
    auto* edit = new QLineEdit(&panel);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    edit->setFocus();
    // While the gesture lasts, a repeat sent to another window is swallowed before the line edit
    // sees it.
    QTest::simulateEvent(panel.windowHandle(), true, Qt::Key_Space, Qt::NoModifier, " ", true);
    EXPECT_EQ(edit->text(), "");
    // The release ends the gesture even when it comes through another window.
    QTest::keyRelease(panel.windowHandle(), Qt::Key_Space);
    EXPECT_FALSE(app.spaceGestureActive);
    // With no gesture, the panel's keys are its own.
    QTest::keyClick(panel.windowHandle(), Qt::Key_Space);
    EXPECT_EQ(edit->text(), " ");
}

// On a platform with no Chinese recognizer on the device, and wherever the permissions stop a
// dictation before it records, the node being edited stays in editing: the caret and the text
// stay where they were, and the next keys are typed on.
TEST(VoiceEntry, ADictationThatNeverRecordsLeavesTheNodeInEditing) {
    const std::string noRecognizer =
        "当前设备不支持中文本地识别，未启动录音。请检查系统中文语音资源。";
    // The first press is typed and starts the gesture; eight repeats 100 ms apart hold the key
    // about 0.8 s, past the hold, before the release.
    auto holdSpace = [](Voice& v) {
        v.spaceDown(); // typed: the node is being edited
        for (int i = 0; i < 8; ++i) {
            QTest::qWait(100);
            v.spaceDown(true);
        }
        v.spaceUp();
    };
    auto clickMicrophone = [](Voice& v) {
        const QRectF field = v.app().fields.at(v.x.id["甲"])->frame();
        pondril::test::Pointer pointer(v.app());
        // 14 points in from the field's right edge and 10 below its bottom is where the test
        // expects the node's microphone.
        const QPointF microphone(field.right() - 14, field.bottom() + 10);
        pointer.press(microphone);
        pointer.release(microphone);
    };
    struct Case {
        const char* name;
        bool recognizer;
        std::function<void(Voice&)> act;
        std::function<void(Voice&)> after; // the answers that come meanwhile
        std::string text;
        std::string status;
    };
    // Holding Space types one space before "xy"; the microphone click types none.
    const std::vector<Case> cases = {
        {"Space held 0.8 s", false, holdSpace, {}, "甲 xy", noRecognizer},
        {"Space released while permission is asked", true, holdSpace,
         [](Voice& v) { v.speech.answerAuthorization(SpeechAuthorization::authorized); }, "甲 xy",
         preparing},
        {"the node's microphone", false, clickMicrophone, {}, "甲xy", noRecognizer},
        {"the microphone, then speech recognition refused", true, clickMicrophone,
         [](Voice& v) { v.speech.answerAuthorization(SpeechAuthorization::denied); }, "甲xy",
         "请在系统设置中允许 pondril 使用语音识别。"},
    };
    for (const Case& c : cases) {
        Voice v;
        v.speech.recognizerExists = c.recognizer;
        App& app = v.open({v.x.node("甲")});
        app.selected = v.x.id["甲"];
        app.focus();
        QTest::keyClick(v.window(), Qt::Key_End);
        c.act(v);
        if (c.after)
            c.after(v);
        EXPECT_EQ(v.x.status(), c.status) << c.name;
        // Typing into whatever has focus proves the keyboard stayed with the node's field.
        QTest::keyClicks(QApplication::focusWidget(), "xy");
        QTest::qWait(400); // the typing's save
        NodeField* field = app.fields.at(v.x.id["甲"]);
        EXPECT_TRUE(field->isEditing()) << c.name;
        EXPECT_EQ(field->stringValue().toStdString(), c.text) << c.name;
        EXPECT_EQ(app.roots[0].text, c.text) << c.name;
        // Field, model and saved file must all agree on the text.
        EXPECT_EQ(v.x.stored()[0].text, c.text) << c.name;
    }
}
