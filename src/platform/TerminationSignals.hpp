#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace pondril {

// Turns SIGTERM (logout, shutdown, kill), SIGHUP and SIGINT into a call of `onSignal` on the
// main thread. The handler only writes the signal's number into a pipe; the event loop reads it
// there, so no Qt code ever runs inside the handler. The handler stays installed: a second
// signal, also one that comes while the program saves on its way out, no longer ends the
// process. A signal that the program was started with ignored (say, SIGHUP under nohup) stays
// ignored. One instance at a time.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether one of the signals has come since the instance was made: true at once, from any
    // thread, also while the main thread is busy and `onSignal` has yet to run.
    static bool received();

private:
    void drain();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace pondril
