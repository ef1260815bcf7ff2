#include "voice/VoiceInput.hpp"

#include "editor/App.hpp"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>

namespace pondril {

namespace {

// How long a stopped dictation waits for the recognizer's final result.
constexpr int finalResultWaitMs = 3000;

// Runs `work` on the main thread later, if the object still exists then. Safe to call from
// any thread: only the weak reference is copied there.
template <class Work> void onMainThread(const QPointer<VoiceInput>& self, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::move(work)]() mutable {
            if (self)
                work(*self);
        },
        Qt::QueuedConnection);
}

} // namespace

VoiceInput::VoiceInput(SpeechServices& speech, QObject* parent)
    : QObject(parent), engine(speech.makeEngine()), speech_(speech) {}

VoiceInput::~VoiceInput() {
    generation = Uuid::random();
    endAudio();
    if (task)
        task->cancel();
}

void VoiceInput::begin(bool startHeld) {
    if (!app)
        return;
    std::optional<Thought> node;
    if (app->selected)
        node = thought(*app->selected, app->roots);
    // Checked before the busy test, so it also holds while a dictation runs.
    if (!node) {
        show("请先选中一个节点");
        return;
    }
    if (busy) {
        stopRecording();
        return;
    }
    held = startHeld;
    recordID = app->active;
    nodeID = node->id;
    initialText = node->text;
    generation = Uuid::random();
    busy = true;
    tookKeyboard = false;
    show("正在准备本机中文语音…");

    std::shared_ptr<SpeechRecognizer> made = speech_.makeRecognizer("zh-CN");
    if (!made || !made->supportsOnDeviceRecognition()) {
        finish("当前设备不支持中文本地识别，未启动录音。请检查系统中文语音资源。");
        return;
    }
    recognizer = std::move(made);

    const Uuid token = generation;
    QPointer<VoiceInput> self(this);
    speech_.requestAuthorization([self, token](SpeechAuthorization status) {
        onMainThread(self, [token, status](VoiceInput& voice) {
            if (voice.generation != token || !voice.busy)
                return;
            if (status == SpeechAuthorization::authorized)
                voice.askMicrophone(token);
            else
                voice.finish("请在系统设置中允许 pondril 使用语音识别。");
        });
    });
}

void VoiceInput::askMicrophone(const Uuid& token) {
    QPointer<VoiceInput> self(this);
    speech_.requestMicrophoneAccess([self, token](bool granted) {
        onMainThread(self, [token, granted](VoiceInput& voice) {
            if (voice.generation != token || !voice.busy)
                return;
            if (granted)
                voice.start(token);
            else
                voice.finish("请在系统设置中允许 pondril 使用麦克风。");
        });
    });
}

void VoiceInput::start(const Uuid& token) {
    if (!app || !recognizer || !recognizer->isAvailable()) {
        finish("系统语音服务暂不可用。");
        return;
    }
    auto audio = std::make_shared<RecognitionRequest>();
    audio->requiresOnDeviceRecognition = true;
    audio->shouldReportPartialResults = true;
    request = audio;

    const AudioFormat format = engine->inputFormat(0);
    if (!(format.sampleRate > 0) || format.channelCount <= 0) {
        finish("没有可用的麦克风。");
        return;
    }

    // No node may be in editing while dictation writes into it.
    takeKeyboard();
    tookKeyboard = true;
    // One undo step brings the node back as it was. While a deleted record is previewed the
    // open map is the preview, not a map to return to, so no snapshot is taken of it.
    if (!app->deletedPath)
        app->checkpoint();

    // The tap runs on the capture thread and knows only the request.
    engine->installTap(0, 1024, format,
                       [audio](const AudioBuffer& buffer) { audio->appendAudio(buffer); });
    tapInstalled = true;

    QPointer<VoiceInput> self(this);
    task = recognizer->recognitionTask(audio, [self, token](std::optional<RecognitionResult> result,
                                                            std::optional<QString> error) {
        onMainThread(self, [token, result = std::move(result), error = std::move(error)](
                               VoiceInput& voice) { voice.receive(token, result, error); });
    });

    engine->prepare();
    QString failure;
    if (engine->start(failure)) {
        running = true;
        render();
        show("● 正在本机语音输入 · 松开空格或点击麦克风结束");
    } else {
        finish("录音失败：" + failure);
    }
}

void VoiceInput::receive(const Uuid& token, const std::optional<RecognitionResult>& result,
                         const std::optional<QString>& error) {
    // Not gated on `busy`: a finished dictation still takes its late final result.
    if (generation != token)
        return;
    if (result)
        write(result->formattedString.toStdString());
    if (error)
        finish("语音结束：" + *error);
    else if (result && result->isFinal)
        finish("语音已写入节点 · Ctrl+Z 可撤销");
}

void VoiceInput::write(const std::string& transcript) {
    if (!app || !nodeID || !recordID || transcript.empty())
        return;
    // Every result carries the whole transcript so far, so each write replaces the text.
    const std::string text = initialText.empty() ? transcript : initialText + " " + transcript;
    bool found = false;
    auto setText = [&](Thought& node) {
        node.text = text;
        found = true;
    };
    if (*recordID == app->active) {
        mutate(app->roots, *nodeID, setText);
        // Only the field changes on screen; the map is not laid out again.
        if (found && app->fields.count(*nodeID))
            app->setFieldText(*nodeID, text);
    } else {
        auto record = std::find_if(app->records.begin(), app->records.end(),
                                   [&](const Record& r) { return r.id == *recordID; });
        if (record != app->records.end()) {
            mutate(record->roots, *nodeID, setText);
            // A node deleted meanwhile leaves its record as it was.
            if (found)
                record->updated = Date::now();
        }
    }
    app->save();
    show(running ? "● 正在输入语音 · 松开空格或点击麦克风结束" : "语音已写入节点");
}

void VoiceInput::stopRecording() {
    held = false;
    if (!running) {
        // Still asking for permissions, or already waiting for the final result.
        cancelInput();
        return;
    }
    endAudio();
    render();
    show("正在完成转写…");
    const Uuid token = generation;
    QTimer::singleShot(finalResultWaitMs, Qt::PreciseTimer, this, [this, token] {
        if (generation == token && busy && !running)
            finish("语音输入已结束，文字已自动保存。");
    });
}

void VoiceInput::finish(const QString& message) {
    // The token, task and request stay: a late final result is still written.
    endAudio();
    busy = false;
    held = false;
    redraw();
    show(message);
}

void VoiceInput::endAudio() {
    engine->stop();
    if (tapInstalled) {
        engine->removeTap(0);
        tapInstalled = false;
    }
    if (request)
        request->endAudio();
    running = false;
}

void VoiceInput::cancelInput() {
    generation = Uuid::random();
    endAudio();
    if (task)
        task->cancel();
    task.reset();
    request.reset();
    busy = false;
    held = false;
    redraw();
}

void VoiceInput::takeKeyboard() {
    if (app->window && app->window->focusWidget())
        app->window->focusWidget()->clearFocus();
    app->canvas->setFocusItem(nullptr);
}

void VoiceInput::show(const QString& message) {
    if (app)
        app->status->setText(message);
}

void VoiceInput::render() {
    if (app)
        app->render();
}

void VoiceInput::redraw() {
    if (!app)
        return;
    // A dictation that never took the keyboard changed nothing on the map: drawing it again
    // would end the editing the user is in. Only the selection may have moved, to the node
    // whose microphone was clicked.
    if (tookKeyboard)
        app->render();
    else
        app->highlight();
}

} // namespace pondril
