/*
 * Plays the platform's speech and audio services for tests by implementing SpeechServices with
 * scripted answers. The program's permission requests are queued in order. A test later pops the
 * oldest one with answerAuthorization or answerMicrophone and calls it on a new thread that is
 * joined at once, and by default the posted events are then delivered with settle. Recognizers
 * store each recognition, handler included, in `recognitions`, where recognize and fail find it to
 * call that handler. Engines write each call into engineLog and keep the installed tap so that
 * capture can feed buffers to it. Recognizer and Engine hold references to this object, so they
 * must not outlive it.
 */
#pragma once

#include "platform/Speech.hpp"

#include <QCoreApplication>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pondril::test {

// Speech services for tests. The script says what the platform has; permission answers and
// recognition results are given by the test, each from a thread of its own as the platform
// would, and only reach the program once the main thread handles its posted events.
class FakeSpeech : public SpeechServices {
public:
    // ---- the script ----
    bool recognizerExists = true;
    bool onDevice = true;
    bool available = true;
    AudioFormat format{48000, 2};
    // When set, Engine::start fails with this text and leaves engineRunning false.
    std::optional<QString> startError; // the engine fails to start with this description

    // ---- what happened ----
    std::vector<QString> locales; // every recognizer asked for
    int authorizationRequests = 0;
    int microphoneRequests = 0;
    // One recognition the program started. A Task shares it, so a cancel done through the task
    // shows up here.
    struct Recognition {
        std::shared_ptr<RecognitionRequest> request;
        RecognitionHandler handler;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Recognition>> recognitions;
    std::vector<std::string>
        engineLog; // "tap 0 1024 48000/2", "prepare", "start", "stop", "untap 0"
    bool engineRunning = false;
    // Replaced by each installTap and cleared by removeTap; capture calls whatever is held here.
    AudioEngine::TapBlock tap; // the installed tap, if any

    // ---- answers, each delivered on another thread; `settle` then hands them over ----
    void answerAuthorization(SpeechAuthorization status, bool settleNow = true) {
        // Throws logic_error when no request is waiting; otherwise it takes the oldest request, so
        // answers match requests in order.
        auto answer = pop(authorizationAnswers_);
        // The lambda captures by reference, which holds only because offThread joins the thread
        // before it returns.
        offThread([&] { answer(status); }, settleNow);
    }
    void answerMicrophone(bool granted, bool settleNow = true) {
        auto answer = pop(microphoneAnswers_);
        offThread([&] { answer(granted); }, settleNow);
    }
    // A result of the latest recognition (or of `index`).
    void recognize(const QString& text, bool isFinal, int index = -1) {
        // The handler is copied first, so a later change to `recognitions` cannot affect the call.
        RecognitionHandler handler = recognition(index).handler;
        offThread([&] { handler(RecognitionResult{text, isFinal}, std::nullopt); }, true);
    }
    void fail(const QString& error, int index = -1) {
        RecognitionHandler handler = recognition(index).handler;
        offThread([&] { handler(std::nullopt, error); }, true);
    }
    // One buffer through the installed tap, from the capture thread.
    void capture(int frames) {
        // A buffer of four zero bytes per frame; for example, capture(1024) sends 4096 bytes.
        AudioBuffer buffer{format, frames, QByteArray(frames * 4, '\0')};
        // Nothing is settled here, so any events the tap posts wait until the test calls settle.
        offThread([&] { tap(buffer); }, false);
    }
    std::size_t pendingAuthorizations() const { return authorizationAnswers_.size(); }
    std::size_t pendingMicrophoneAnswers() const { return microphoneAnswers_.size(); }

    static void settle() {
        // Delivers events posted from the worker threads, then handles whatever those events
        // cause.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // ---- SpeechServices ----
    std::shared_ptr<SpeechRecognizer> makeRecognizer(const QString& locale) override {
        // The locale is recorded even when no recognizer exists and nullptr is returned.
        locales.push_back(locale);
        if (!recognizerExists)
            return nullptr;
        return std::make_shared<Recognizer>(*this);
    }
    void requestAuthorization(std::function<void(SpeechAuthorization)> answer) override {
        ++authorizationRequests;
        authorizationAnswers_.push_back(std::move(answer));
    }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override {
        ++microphoneRequests;
        microphoneAnswers_.push_back(std::move(answer));
    }
    std::unique_ptr<AudioEngine> makeEngine() override { return std::make_unique<Engine>(*this); }

private:
    class Task : public RecognitionTask {
    public:
        explicit Task(std::shared_ptr<Recognition> r) : r_(std::move(r)) {}
        // Only flags the recognition; its handler stays callable through recognize and fail.
        void cancel() override { r_->cancelled = true; }

    private:
        std::shared_ptr<Recognition> r_;
    };

    class Recognizer : public SpeechRecognizer {
    public:
        explicit Recognizer(FakeSpeech& s) : s_(s) {}
        bool supportsOnDeviceRecognition() const override { return s_.onDevice; }
        bool isAvailable() const override { return s_.available; }
        std::unique_ptr<RecognitionTask>
        recognitionTask(std::shared_ptr<RecognitionRequest> request,
                        RecognitionHandler handler) override {
            auto r = std::make_shared<Recognition>();
            r->request = std::move(request);
            r->handler = std::move(handler);
            s_.recognitions.push_back(r);
            return std::make_unique<Task>(r);
        }

    private:
        FakeSpeech& s_;
    };

    class Engine : public AudioEngine {
    public:
        explicit Engine(FakeSpeech& s) : s_(s) {}
        AudioFormat inputFormat(int) override { return s_.format; }
        // With the default format, a tap on bus 0 of 1024 frames is logged as "tap 0 1024
        // 48000/2".
        void installTap(int bus, int bufferSize, AudioFormat f, TapBlock block) override {
            s_.engineLog.push_back("tap " + std::to_string(bus) + " " + std::to_string(bufferSize) +
                                   " " + std::to_string(int(f.sampleRate)) + "/" +
                                   std::to_string(f.channelCount));
            s_.tap = std::move(block);
        }
        void removeTap(int bus) override {
            s_.engineLog.push_back("untap " + std::to_string(bus));
            s_.tap = nullptr;
        }
        void prepare() override { s_.engineLog.push_back("prepare"); }
        bool start(QString& error) override {
            // "start" is logged before the error check, so a failed start still appears in the
            // log.
            s_.engineLog.push_back("start");
            if (s_.startError) {
                error = *s_.startError;
                return false;
            }
            s_.engineRunning = true;
            return true;
        }
        void stop() override {
            // "stop" is logged only when the engine was running, so stopping after a failed start,
            // or stopping twice, adds nothing to the log.
            if (s_.engineRunning)
                s_.engineLog.push_back("stop");
            s_.engineRunning = false;
        }

    private:
        FakeSpeech& s_;
    };

    template <class T> static T pop(std::deque<T>& queue) {
        if (queue.empty())
            throw std::logic_error("no request is waiting for an answer");
        T first = std::move(queue.front());
        queue.pop_front();
        return first;
    }
    Recognition& recognition(int index) {
        if (recognitions.empty())
            throw std::logic_error("no recognition was started");
        // A negative index picks the newest recognition; an index past the end makes at() throw
        // out_of_range.
        return *recognitions.at(index < 0 ? recognitions.size() - 1 : std::size_t(index));
    }
    static void offThread(const std::function<void()>& work, bool settleNow) {
        // The work runs on a thread of its own, as platform callbacks do, and is joined before
        // settling, so all its posting has finished by then.
        std::thread thread(work);
        thread.join();
        if (settleNow)
            settle();
    }

    std::deque<std::function<void(SpeechAuthorization)>> authorizationAnswers_;
    std::deque<std::function<void(bool)>> microphoneAnswers_;
};

} // namespace pondril::test
