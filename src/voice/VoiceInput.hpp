#pragma once

#include "model/Uuid.hpp"
#include "platform/Speech.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace pondril {

class App;

// Dictates Chinese speech into one node: captures the default input, recognizes it on the
// device and writes each partial transcript into the node, saving after every one. A
// dictation is tied to its node and record by id, and carries a token; every asynchronous
// answer is moved to the main thread and dropped unless it carries the current token.
class VoiceInput final : public QObject {
    Q_OBJECT
public:
    explicit VoiceInput(SpeechServices& speech, QObject* parent = nullptr);
    ~VoiceInput() override;

    QPointer<App> app;
    const std::unique_ptr<AudioEngine> engine; // one for the life of the object
    std::unique_ptr<RecognitionTask> task;
    std::shared_ptr<RecognitionRequest> request;
    std::shared_ptr<SpeechRecognizer> recognizer;
    bool running = false;      // the engine runs and audio is being captured
    bool busy = false;         // a dictation exists: preparing, recording or finishing
    bool tapInstalled = false; // the capture tap is on input bus 0
    // This dictation got as far as taking the keyboard and its undo step: from then on its
    // end redraws the map. One refused before that leaves the map, and any editing, alone.
    bool tookKeyboard = false;
    Uuid generation = Uuid::random();
    std::optional<Uuid> recordID;
    std::optional<Uuid> nodeID;
    std::string initialText;
    bool held = false; // started by holding Space; ends when it is released

    // Starts a dictation into the selected node, or stops the current one.
    void begin(bool held = false);
    // Sets up recognition and capture and starts the engine.
    void start(const Uuid& token);
    // Replaces the node's text with its text from before the dictation and the transcript.
    void write(const std::string& transcript);
    // Ends capture and waits for the final result (at most 3 seconds).
    void stopRecording();
    // Ends the dictation with a message; a late final result is still written.
    void finish(const QString& message);
    void endAudio();
    // Drops the dictation silently, with every answer still on its way.
    void cancelInput();

private:
    void askMicrophone(const Uuid& token);
    void receive(const Uuid& token, const std::optional<RecognitionResult>& result,
                 const std::optional<QString>& error);
    void takeKeyboard();
    void show(const QString& message);
    void render();
    // What the end of a dictation draws: the map when the dictation took the keyboard, else
    // only the selection.
    void redraw();

    SpeechServices& speech_;
};

} // namespace pondril
