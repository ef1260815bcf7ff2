#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

namespace pondril {

// Turns SIGTERM (logout, shutdown, kill), SIGHUP and SIGINT into a call of `onSignal` on the
// main thread. The handler only writes the signal's number into a pipe; the event loop reads it
// there, so no Qt code ever runs inside the handler. The handler stays installed for the life of
// the process. Signals that come together (a desktop sends SIGTERM and SIGHUP at once) are one
// request; one that comes later than `sameRequest` after the first ends the process at once, by
// that signal, as its sender asked. The first signal also starts the process's deadline (see
// endWithin). A signal that the program was started with ignored (say, SIGHUP under nohup) stays
// ignored. One instance at a time.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether one of the signals has come since the instance was made: true at once, from any
    // thread, also while the main thread is busy and `onSignal` has yet to run.
    static bool received();

    // Once the process is on its way out: if it still runs `deadline` after the first call or
    // the first signal, whichever came first, it ends there, saying so on standard error, with
    // status 1. Whatever the main thread waits for (a disk that does not answer) cannot hold
    // the process up longer. Safe from any thread, not from a signal handler.
    static void endWithin();

    static constexpr std::chrono::milliseconds deadline{4500};
    static constexpr std::chrono::milliseconds sameRequest{500};

private:
    void drain();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace pondril
