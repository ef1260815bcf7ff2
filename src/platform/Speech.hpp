#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pondril {

// The speech recognition and audio capture that dictation relies on. Answers of the
// recognizer and of the permission requests may come on any thread; callers move them to the
// main thread themselves.

struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;
};

// One captured stretch of audio, as the input device delivers it.
struct AudioBuffer {
    AudioFormat format;
    int frames = 0;
    QByteArray data;
};

// The audio of one recognition. Capture appends from its own thread while the recognizer
// reads from another, so the buffers are guarded; the two settings are made before the
// recognition starts.
class RecognitionRequest {
public:
    bool requiresOnDeviceRecognition = false;
    bool shouldReportPartialResults = false;

    void appendAudio(AudioBuffer buffer);
    // No audio follows; the recognizer then gives its final result.
    void endAudio();

    // The recognizer's side: the buffers appended since the last call.
    std::vector<AudioBuffer> takeAudio();
    bool audioEnded() const;

private:
    mutable std::mutex mutex_;
    std::vector<AudioBuffer> pending_;
    bool ended_ = false;
};

struct RecognitionResult {
    QString formattedString; // the best transcription of the whole utterance so far
    bool isFinal = false;
};

// Called with a result, an error's description, or both.
using RecognitionHandler =
    std::function<void(std::optional<RecognitionResult> result, std::optional<QString> error)>;

class RecognitionTask {
public:
    virtual ~RecognitionTask() = default;
    virtual void cancel() = 0;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual bool isAvailable() const = 0;
    virtual std::unique_ptr<RecognitionTask>
    recognitionTask(std::shared_ptr<RecognitionRequest> request, RecognitionHandler handler) = 0;
};

enum class SpeechAuthorization { notDetermined, denied, restricted, authorized };

// The capture of the default audio input. The tap block runs on the capture's thread.
class AudioEngine {
public:
    using TapBlock = std::function<void(const AudioBuffer&)>;

    virtual ~AudioEngine() = default;
    // The format the input delivers on `bus`; a sample rate or channel count of 0 means
    // there is no usable input.
    virtual AudioFormat inputFormat(int bus) = 0;
    virtual void installTap(int bus, int bufferSize, AudioFormat format, TapBlock block) = 0;
    virtual void removeTap(int bus) = 0;
    virtual void prepare() = 0;
    // False when capture cannot start, with the reason in `error`.
    virtual bool start(QString& error) = 0;
    virtual void stop() = 0;
};

// Makes the platform's recognizers and engine and asks its permissions. Real one: QtSpeech.
class SpeechServices {
public:
    virtual ~SpeechServices() = default;
    // A recognizer for a locale such as "zh-CN", or none when the platform has none.
    virtual std::shared_ptr<SpeechRecognizer> makeRecognizer(const QString& locale) = 0;
    virtual void requestAuthorization(std::function<void(SpeechAuthorization)> answer) = 0;
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;
    virtual std::unique_ptr<AudioEngine> makeEngine() = 0;
};

// The services of the running program. This platform has no on-device Chinese recognizer,
// so no recognizer is ever made; capture goes through Qt Multimedia.
class QtSpeechServices : public SpeechServices {
public:
    std::shared_ptr<SpeechRecognizer> makeRecognizer(const QString& locale) override;
    void requestAuthorization(std::function<void(SpeechAuthorization)> answer) override;
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    std::unique_ptr<AudioEngine> makeEngine() override;
};

} // namespace pondril
