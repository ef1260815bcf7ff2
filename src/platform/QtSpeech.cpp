// Speech services of the running program: no recognizer, Qt Multimedia capture.
#include "platform/Speech.hpp"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

namespace pondril {

namespace {

// Takes what the audio source pushes and hands it to the tap in buffers of a fixed number
// of frames.
class TapDevice : public QIODevice {
public:
    AudioEngine::TapBlock tap;
    AudioFormat format;
    int bufferFrames = 1024;
    int bytesPerFrame = 0;

    void restart(int frameBytes) {
        bytesPerFrame = frameBytes;
        pending_.clear();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        pending_.append(data, length);
        const qsizetype bufferBytes = qsizetype(bufferFrames) * bytesPerFrame;
        while (bufferBytes > 0 && pending_.size() >= bufferBytes) {
            AudioBuffer buffer{format, bufferFrames, pending_.left(bufferBytes)};
            pending_.remove(0, bufferBytes);
            if (tap)
                tap(buffer);
        }
        return length;
    }

private:
    QByteArray pending_;
};

QString describe(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return "无法打开音频输入设备。";
    case QAudio::IOError:
        return "读取音频输入时出错。";
    case QAudio::UnderrunError:
        return "音频输入数据不足。";
    case QAudio::FatalError:
        return "音频输入设备出现严重错误。";
    case QAudio::NoError:
        break;
    }
    return "未知的音频错误。";
}

// Captures the default input in its preferred format. Qt delivers the audio on the thread
// of the source, the main thread here; the tap only appends it to a request.
class QtAudioEngine : public AudioEngine {
public:
    ~QtAudioEngine() override { stop(); }

    AudioFormat inputFormat(int bus) override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (bus != 0 || device.isNull())
            return {};
        const QAudioFormat format = device.preferredFormat();
        return {double(format.sampleRate()), format.channelCount()};
    }

    void installTap(int bus, int bufferSize, AudioFormat format, TapBlock block) override {
        if (bus != 0)
            return;
        sink_.tap = std::move(block);
        sink_.format = format;
        sink_.bufferFrames = bufferSize;
    }

    void removeTap(int bus) override {
        if (bus == 0)
            sink_.tap = nullptr;
    }

    void prepare() override {
        if (source_)
            return;
        device_ = QMediaDevices::defaultAudioInput();
        if (!device_.isNull())
            source_ = std::make_unique<QAudioSource>(device_, device_.preferredFormat());
    }

    bool start(QString& error) override {
        prepare();
        if (!source_) {
            error = "没有找到音频输入设备。";
            return false;
        }
        sink_.restart(source_->format().bytesPerFrame());
        sink_.open(QIODevice::WriteOnly);
        source_->start(&sink_);
        if (source_->error() != QAudio::NoError) {
            error = describe(source_->error());
            stop();
            return false;
        }
        return true;
    }

    void stop() override {
        if (source_)
            source_->stop();
        if (sink_.isOpen())
            sink_.close();
    }

private:
    QAudioDevice device_;
    std::unique_ptr<QAudioSource> source_;
    TapDevice sink_;
};

} // namespace

std::shared_ptr<SpeechRecognizer> QtSpeechServices::makeRecognizer(const QString&) {
    return nullptr;
}

// Linux asks no permission for either; both answers are yes.
void QtSpeechServices::requestAuthorization(std::function<void(SpeechAuthorization)> answer) {
    answer(SpeechAuthorization::authorized);
}

void QtSpeechServices::requestMicrophoneAccess(std::function<void(bool)> answer) {
    answer(true);
}

std::unique_ptr<AudioEngine> QtSpeechServices::makeEngine() {
    return std::make_unique<QtAudioEngine>();
}

} // namespace pondril
