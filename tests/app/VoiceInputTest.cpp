/*
 * Drives VoiceInput straight through FakeSpeech, with no key gestures in between. begin checks the
 * selected node and the recognizer, then asks for speech authorization and, once that is granted,
 * for the microphone. Capture starts only after both answers come back through the event loop,
 * taking one undo snapshot and clearing keyboard focus. Partial results replace everything written
 * after the node's own text and are saved at once; a final result or an error ends the dictation,
 * and results that come after it ended are still written unless it was cancelled. The Dictation
 * fixture wires a VoiceInput to the App by hand, and record() brings it to running.
 */
#include "FakeSpeech.hpp"
#include "MapFixture.hpp"

#include "voice/VoiceInput.hpp"

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::FakeSpeech;
using pondril::test::MapFixture;

namespace {

// The texts compared whole at each stage: recording before any transcript, writing once one has
// arrived, finishing after a stop, written after a final result.
const std::string preparing = "正在准备本机中文语音…";
const std::string recording = "● 正在本机语音输入 · 松开空格或点击麦克风结束";
const std::string writing = "● 正在输入语音 · 松开空格或点击麦克风结束";
const std::string finishing = "正在完成转写…";
const std::string written = "语音已写入节点 · Ctrl+Z 可撤销";
const std::string noNode = "请先选中一个节点";

// An App on a map with the dictation object made as the voice button makes it. The fake
// services are declared first so that they outlive the App and its VoiceInput.
struct Dictation {
    FakeSpeech speech;
    MapFixture x;
    VoiceInput* voice = nullptr;

    App& launched() {
        App& app = x.app();
        app.speech = &speech;
        // app.speech is set before the VoiceInput is made from the same fake, so the App and the
        // dictation share one set of answers.
        app.voice = voice = new VoiceInput(speech, &app);
        voice->app = &app;
        return app;
    }
    App& open(Forest roots) {
        x.open(std::move(roots));
        return launched();
    }
    App& app() { return x.app(); }
    std::string status() { return x.status(); }
    // thought() is dereferenced unchecked, so the named node must still exist in the live roots;
    // storedText reads the saved map instead.
    std::string text(const std::string& name) { return thought(x.id[name], app().roots)->text; }
    std::string storedText(const std::string& name) {
        return thought(x.id[name], x.stored())->text;
    }

    // Begins on the node and grants both permissions: recording.
    void record(const std::string& name, bool held = false) {
        app().selected = x.id[name];
        voice->begin(held);
        speech.answerAuthorization(SpeechAuthorization::authorized);
        speech.answerMicrophone(true);
        ASSERT_TRUE(voice->running) << status();
    }
};

} // namespace

TEST(VoiceInput, EachRefusalEndsTheDictationWithItsMessageAndLeavesTheNode) {
    struct Case {
        const char* message;
        std::function<void(Dictation&)> script; // before begin
        std::function<void(Dictation&)> answer; // after begin
        std::size_t snapshots;
    };
    using A = SpeechAuthorization;
    auto grant = [](Dictation& d) {
        d.speech.answerAuthorization(A::authorized);
        d.speech.answerMicrophone(true);
    };
    auto none = [](Dictation&) {
    };
    const std::string unsupported =
        "当前设备不支持中文本地识别，未启动录音。请检查系统中文语音资源。";
    // The first two cases refuse for no selection and for a selection whose id is not in the map;
    // they and the recognizer cases give no answers at all.
    const std::vector<Case> cases = {
        {"请先选中一个节点", [](Dictation& d) { d.app().selected = std::nullopt; }, none, 0},
        {"请先选中一个节点", [](Dictation& d) { d.app().selected = Uuid::random(); }, none, 0},
        {unsupported.c_str(), [](Dictation& d) { d.speech.recognizerExists = false; }, none, 0},
        {unsupported.c_str(), [](Dictation& d) { d.speech.onDevice = false; }, none, 0},
        {"请在系统设置中允许 pondril 使用语音识别。", none,
         [](Dictation& d) { d.speech.answerAuthorization(A::denied); }, 0},
        {"请在系统设置中允许 pondril 使用语音识别。", none,
         [](Dictation& d) { d.speech.answerAuthorization(A::notDetermined); }, 0},
        {"请在系统设置中允许 pondril 使用麦克风。", none,
         [](Dictation& d) {
             d.speech.answerAuthorization(A::authorized);
             d.speech.answerMicrophone(false);
         },
         0},
        {"系统语音服务暂不可用。", [](Dictation& d) { d.speech.available = false; }, grant, 0},
        {"没有可用的麦克风。",
         [](Dictation& d) {
             // A format with a zero in either field counts as no microphone; the fake grants both
             // permissions first.
             d.speech.format = {0, 1};
         },
         grant, 0},
        {"没有可用的麦克风。",
         [](Dictation& d) {
             d.speech.format = {44100, 0};
         },
         grant, 0},
        // Capture failing to start comes after the undo snapshot.
        {"录音失败：设备忙", [](Dictation& d) { d.speech.startError = "设备忙"; }, grant, 1},
    };
    for (const Case& c : cases) {
        Dictation d;
        App& app = d.open({d.x.node("想法")});
        app.selected = d.x.id["想法"];
        c.script(d);
        // begin(true) makes the dictation held, so the check below that held is false shows each
        // refusal clears it.
        d.voice->begin(true);
        c.answer(d);

        EXPECT_EQ(d.status(), c.message);
        EXPECT_FALSE(d.voice->busy) << c.message;
        EXPECT_FALSE(d.voice->running) << c.message;
        EXPECT_FALSE(d.voice->held) << c.message;
        EXPECT_FALSE(d.voice->tapInstalled) << c.message;
        EXPECT_FALSE(d.speech.engineRunning) << c.message;
        EXPECT_FALSE(d.speech.tap) << c.message;
        EXPECT_EQ(app.history.size(), c.snapshots) << c.message;
        EXPECT_EQ(d.text("想法"), "想法");
        EXPECT_EQ(d.storedText("想法"), "想法");
    }
}

TEST(VoiceInput, PartialTranscriptsReplaceTheTextAfterTheNodesOwnAndOneUndoRestoresIt) {
    struct Case {
        const char* initial;
        const char* partial;
        const char* whole;
    };
    for (const Case& c : {Case{"想法", "想法 你", "想法 你好"}, Case{"", "你", "你好"}}) {
        Dictation d;
        App& app = d.open({d.x.node(c.initial), d.x.node("别的")});
        // Whatever edits a field when capture starts loses the keyboard.
        auto* editor = new QLineEdit(app.window->centralWidget());
        editor->show();
        editor->setFocus();
        ASSERT_EQ(app.window->focusWidget(), editor);

        app.selected = d.x.id[c.initial];
        d.voice->begin(true);
        // Right after begin the dictation is busy and held and has asked for the zh-CN recognizer,
        // but nothing is recorded yet.
        EXPECT_EQ(d.status(), preparing);
        EXPECT_EQ(d.speech.locales, std::vector<QString>{"zh-CN"});
        EXPECT_TRUE(d.voice->busy);
        EXPECT_TRUE(d.voice->held);

        // Answers reach the dictation only through the main thread's event loop.
        d.speech.answerAuthorization(SpeechAuthorization::authorized, false);
        EXPECT_EQ(d.speech.microphoneRequests, 0);
        FakeSpeech::settle();
        ASSERT_EQ(d.speech.microphoneRequests, 1);
        d.speech.answerMicrophone(true, false);
        EXPECT_FALSE(d.voice->running);
        FakeSpeech::settle();

        // Capture starting takes exactly one undo snapshot, clears keyboard focus and installs the
        // tap before prepare and start.
        ASSERT_TRUE(d.voice->running);
        EXPECT_EQ(d.status(), recording);
        EXPECT_EQ(app.window->focusWidget(), nullptr);
        EXPECT_EQ(app.history.size(), 1u);
        EXPECT_EQ(d.speech.engineLog,
                  (std::vector<std::string>{"tap 0 1024 48000/2", "prepare", "start"}));
        ASSERT_EQ(d.speech.recognitions.size(), 1u);
        const auto request = d.speech.recognitions[0]->request;
        // The request must stay on the device and report partial results, which the writes below
        // rely on.
        EXPECT_TRUE(request->requiresOnDeviceRecognition);
        EXPECT_TRUE(request->shouldReportPartialResults);
        d.speech.capture(1024);
        EXPECT_EQ(request->takeAudio().size(), 1u);

        // A partial replaces all text after the node's own: "想法" becomes "想法 你" with a space,
        // while an empty node becomes just "你".
        d.speech.recognize("你", false);
        EXPECT_EQ(d.text(c.initial), c.partial);
        EXPECT_EQ(d.storedText(c.initial), c.partial);
        EXPECT_EQ(d.status(), writing);
        d.speech.recognize("", false); // an empty transcript writes nothing
        EXPECT_EQ(d.text(c.initial), c.partial);
        // "你好" replaces "你" rather than adding to it, giving "想法 你好", and each partial is saved at
        // once.
        d.speech.recognize("你好", false);
        EXPECT_EQ(d.storedText(c.initial), c.whole);
        // The final result ends the dictation: engine stopped, tap removed and the request's audio
        // ended.
        d.speech.recognize("你好", true);

        EXPECT_EQ(d.status(), written);
        EXPECT_EQ(d.storedText(c.initial), c.whole);
        EXPECT_EQ(d.storedText("别的"), "别的");
        EXPECT_FALSE(d.voice->busy);
        EXPECT_FALSE(d.voice->running);
        EXPECT_FALSE(d.voice->held);
        EXPECT_FALSE(d.speech.engineRunning);
        EXPECT_FALSE(d.speech.tap);
        EXPECT_TRUE(request->audioEnded());

        // One undo brings back the initial text, since the whole dictation is a single history
        // entry.
        app.undoAction();
        EXPECT_EQ(d.storedText(c.initial), c.initial);
        EXPECT_TRUE(app.history.empty());
    }
}

TEST(VoiceInput, AnErrorKeepsTheTextAndLateResultsOfTheFinishedDictationAreStillWritten) {
    Dictation d;
    d.open({d.x.node("想法")});
    d.record("想法");
    d.speech.recognize("你好", false);
    // An error ends capture but keeps what was written; the status carries the error's text.
    d.speech.fail("识别中断");
    EXPECT_EQ(d.status(), "语音结束：识别中断");
    EXPECT_FALSE(d.voice->busy);
    EXPECT_FALSE(d.speech.tap);
    EXPECT_EQ(d.storedText("想法"), "想法 你好");

    // A late partial still replaces the text, and the status leaves out the undo hint until a
    // final result arrives.
    d.speech.recognize("你好吗", false);
    EXPECT_EQ(d.storedText("想法"), "想法 你好吗");
    EXPECT_EQ(d.status(), "语音已写入节点");
    d.speech.recognize("你好吗？", true);
    EXPECT_EQ(d.storedText("想法"), "想法 你好吗？");
    EXPECT_EQ(d.status(), written);
}

TEST(VoiceInput, BeginWhileRecordingStopsThatDictationAndBeginsNothing) {
    Dictation d;
    App& app = d.open({d.x.node("甲"), d.x.node("乙")});
    d.record("甲", false);

    // The selection check comes first, also while recording.
    app.selected = std::nullopt;
    // With no selection, begin only reports it; the running dictation is untouched.
    d.voice->begin();
    EXPECT_EQ(d.status(), noNode);
    EXPECT_TRUE(d.voice->running);

    app.selected = d.x.id["乙"];
    // With a node selected, begin stops the running dictation rather than beginning on 乙: nodeID
    // stays on 甲 and only one locale was asked for.
    d.voice->begin(true);
    EXPECT_EQ(d.status(), finishing);
    EXPECT_TRUE(d.voice->busy);
    EXPECT_FALSE(d.voice->running);
    EXPECT_FALSE(d.voice->held);
    EXPECT_EQ(d.voice->nodeID, d.x.id["甲"]);
    EXPECT_EQ(d.speech.locales.size(), 1u);
    EXPECT_FALSE(d.speech.engineRunning);
    EXPECT_FALSE(d.speech.tap);
    EXPECT_TRUE(d.speech.recognitions[0]->request->audioEnded());

    d.speech.recognize("你好", true);
    EXPECT_EQ(d.storedText("甲"), "甲 你好");
    EXPECT_EQ(d.storedText("乙"), "乙");
    EXPECT_EQ(d.status(), written);
    EXPECT_FALSE(d.voice->busy);
}

TEST(VoiceInput, BeginOrStopWhileAskingPermissionsCancelsSilentlyAndDropsTheLateAnswers) {
    // Four runs: cancelled while asking for authorization or for the microphone, by stopRecording
    // or by a second begin.
    for (bool askingMicrophone : {false, true}) {
        for (bool stop : {false, true}) {
            SCOPED_TRACE(std::string(askingMicrophone ? "microphone" : "authorization") +
                         (stop ? ", stopRecording" : ", begin"));
            Dictation d;
            App& app = d.open({d.x.node("想法")});
            app.selected = d.x.id["想法"];
            d.voice->begin(true);
            if (askingMicrophone)
                d.speech.answerAuthorization(SpeechAuthorization::authorized);
            if (stop)
                d.voice->stopRecording();
            else
                d.voice->begin();
            EXPECT_FALSE(d.voice->busy);
            EXPECT_FALSE(d.voice->held);
            EXPECT_EQ(d.status(), preparing);

            // The answer to the cancelled request arrives late and must start nothing: no
            // recognition, no engine start, no snapshot.
            if (askingMicrophone)
                d.speech.answerMicrophone(true);
            else
                d.speech.answerAuthorization(SpeechAuthorization::authorized);
            // The microphone is asked for only when authorization was granted before the cancel.
            EXPECT_EQ(d.speech.microphoneRequests, askingMicrophone ? 1 : 0);
            EXPECT_TRUE(d.speech.recognitions.empty());
            EXPECT_EQ(std::count(d.speech.engineLog.begin(), d.speech.engineLog.end(), "start"), 0);
            EXPECT_EQ(d.status(), preparing);
            EXPECT_TRUE(app.history.empty());
            EXPECT_EQ(d.storedText("想法"), "想法");
        }
    }
}

TEST(VoiceInput, AnswersOfAnEarlierDictationNeverReachTheNextOne) {
    Dictation d;
    App& app = d.open({d.x.node("甲"), d.x.node("乙")});
    app.selected = d.x.id["甲"];
    d.voice->begin();
    // The second begin cancels the first while it waits, and the third starts a fresh one, so two
    // authorization requests are pending.
    d.voice->begin(); // cancelled while asking
    app.selected = d.x.id["乙"];
    d.voice->begin();
    ASSERT_EQ(d.speech.pendingAuthorizations(), 2u);
    d.speech.answerAuthorization(SpeechAuthorization::denied); // the cancelled one's answer
    EXPECT_EQ(d.status(), preparing);
    EXPECT_TRUE(d.voice->busy);
    d.speech.answerAuthorization(SpeechAuthorization::authorized);
    d.speech.answerMicrophone(true);
    ASSERT_TRUE(d.voice->running);

    // Cancelled midway, the first recording's results are dropped too.
    d.voice->cancelInput();
    app.selected = d.x.id["甲"];
    d.record("甲");
    // With 0 the result comes from the first recognition; its final writes nothing and leaves the
    // new dictation running.
    d.speech.recognize("旧的", true, 0);
    EXPECT_EQ(d.storedText("乙"), "乙");
    EXPECT_TRUE(d.voice->running);
    d.speech.recognize("新的", false, 1);
    EXPECT_EQ(d.storedText("甲"), "甲 新的");
    EXPECT_TRUE(d.speech.recognitions[0]->cancelled);
}

TEST(VoiceInput, WithoutAFinalResultThreeSecondsAfterStoppingTheDictationEnds) {
    Dictation d;
    d.open({d.x.node("想法")});
    d.record("想法", true);
    d.speech.recognize("你好", false);
    d.voice->stopRecording();
    EXPECT_EQ(d.status(), finishing);
    EXPECT_FALSE(d.voice->held);
    EXPECT_TRUE(d.voice->busy);

    // At 2.7 s after the stop the dictation is still finishing; by 3.2 s the three-second limit
    // has passed and it ends, keeping the last partial.
    QTest::qWait(2700);
    EXPECT_EQ(d.status(), finishing);
    EXPECT_TRUE(d.voice->busy);
    QTest::qWait(500);
    EXPECT_EQ(d.status(), "语音输入已结束，文字已自动保存。");
    EXPECT_FALSE(d.voice->busy);
    EXPECT_EQ(d.storedText("想法"), "想法 你好");

    d.speech.recognize("你好呀", true);
    EXPECT_EQ(d.storedText("想法"), "想法 你好呀");
    EXPECT_EQ(d.status(), written);
}

TEST(VoiceInput, TextGoesIntoTheRecordWhereTheDictationBeganWhenAnotherIsOpened) {
    Dictation d;
    Library library;
    library.records.emplace_back(Uuid::random(), "第一", Forest{d.x.node("想法")}, Date{10});
    library.records.emplace_back(Uuid::random(), "第二", Forest{d.x.node("别的")}, Date{10});
    library.active = library.records[0].id;
    d.x.h.writeStorageFile("library.json", encodeLibrary(library));
    // The library with two records is written before launch, then launched() attaches the
    // VoiceInput to the running App.
    d.x.h.launch();
    App& app = d.launched();
    d.record("想法");

    // Open the second record the way the record commands do.
    app.save();
    app.active = library.records[1].id;
    app.roots = app.records[1].roots;
    app.history.clear();

    // The partial goes to the record where dictation began: its saved text and updated time
    // change, while the open map is untouched.
    d.speech.recognize("你好", false);
    Library stored = decodeLibrary(d.x.h.readLibraryFile());
    EXPECT_EQ(stored.records[0].roots[0].text, "想法 你好");
    EXPECT_GT(stored.records[0].updated.seconds, 10);
    EXPECT_EQ(stored.records[1].roots[0].text, "别的");
    EXPECT_EQ(app.roots[0].text, "别的");

    // A node deleted meanwhile takes nothing, and its record is not marked as changed.
    app.records[0].roots = {Thought("另一个")};
    app.records[0].updated = Date{20};
    d.speech.recognize("你好啊", true);
    stored = decodeLibrary(d.x.h.readLibraryFile());
    EXPECT_EQ(stored.records[0].roots[0].text, "另一个");
    EXPECT_EQ(stored.records[0].updated.seconds, 20);
    EXPECT_EQ(d.status(), written);
}

TEST(VoiceInput, DuringADeletedRecordsPreviewResultsStoreNothingUntilItEnds) {
    Dictation d;
    App& app = d.open({d.x.node("想法")});
    app.selected = d.x.id["想法"];
    d.voice->begin();
    d.speech.answerAuthorization(SpeechAuthorization::authorized);

    // A preview opens before the microphone answer: capture starts over the previewed map,
    // which must not become an undo step of the record.
    app.deletedPath = d.x.h.home.path() / "deleted.json";
    app.roots = {Thought("已删除的图")};
    app.selected = std::nullopt;
    d.speech.answerMicrophone(true);
    ASSERT_TRUE(d.voice->running);
    EXPECT_TRUE(app.history.empty());

    // While the preview lasts, a partial changes neither the preview, the record nor the stored
    // map.
    d.speech.recognize("你好", false);
    EXPECT_EQ(d.storedText("想法"), "想法");
    EXPECT_EQ(app.roots[0].text, "已删除的图");
    EXPECT_EQ(app.records[0].roots[0].text, "想法");

    app.deletedPath.reset();
    app.roots = app.records[0].roots;
    d.speech.recognize("你好啊", false);
    EXPECT_EQ(d.storedText("想法"), "想法 你好啊");
}

TEST(VoiceInput, QuittingWhileDictatingCancelsBeforeTheFinalSave) {
    Dictation d;
    App& app = d.open({d.x.node("想法")});
    d.record("想法");
    d.speech.recognize("你", false);

    // Quitting cancels the dictation before the final save, whose status the check reads.
    app.applicationWillTerminate();
    EXPECT_FALSE(d.voice->busy);
    EXPECT_FALSE(d.speech.engineRunning);
    EXPECT_FALSE(d.speech.tap);
    EXPECT_TRUE(d.speech.recognitions[0]->cancelled);
    EXPECT_EQ(d.status().rfind("已保存到本机", 0), 0u) << d.status();

    // The cancelled recognition's late final is dropped, so the saved text keeps the last partial.
    d.speech.recognize("你好", true);
    EXPECT_EQ(d.storedText("想法"), "想法 你");
}

TEST(VoiceInput, ThisPlatformHasNoChineseRecognizerSoNoCaptureStarts) {
    MapFixture x;
    App& app = x.open({x.node("想法")});
    // The real QtSpeechServices, not the fake: on this platform begin reports no recognizer and
    // installs no tap.
    QtSpeechServices speech;
    auto* voice = new VoiceInput(speech, &app);
    voice->app = &app;
    app.selected = x.id["想法"];
    voice->begin();
    EXPECT_EQ(x.status(), "当前设备不支持中文本地识别，未启动录音。请检查系统中文语音资源。");
    EXPECT_FALSE(voice->busy);
    EXPECT_FALSE(voice->tapInstalled);
}
