#include "platform/TerminationSignals.hpp"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pondril {

namespace {

constexpr std::array<int, 3> endingSignals{SIGTERM, SIGHUP, SIGINT};

// The write end is read by the handler, so it is a plain global; -1 while no instance lives.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;
// Set in the handler itself, so that work that keeps the main thread from its event loop (a
// backup import) can see the request. Lock-free, so safe to store to there.
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void noteSignal(int number) {
    const int saved = errno;
    signalled.store(true, std::memory_order_relaxed);
    const char byte = static_cast<char>(number);
    // Non-blocking: with the pipe full, one more byte adds nothing.
    [[maybe_unused]] ssize_t n = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    signalled.store(false);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default effect
    readEnd = ends[0];
    writeEnd = ends[1];
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    for (int number : endingSignals)
        sigaddset(&action.sa_mask, number);
    // Interrupted reads and writes, such as those of the save on the way out, carry on.
    action.sa_flags = SA_RESTART;
    for (int number : endingSignals) {
        struct sigaction before {};
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_)
        return;
    // The handler stays: the process is ending, and a late signal must not cut it short. It
    // now writes to a closed descriptor, which fails harmlessly.
    const int end = writeEnd;
    writeEnd = -1;
    ::close(end);
    ::close(readEnd);
    readEnd = -1;
}

bool TerminationSignals::received() {
    return signalled.load(std::memory_order_relaxed);
}

void TerminationSignals::drain() {
    char bytes[64];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
    if (onSignal_)
        onSignal_();
}

} // namespace pondril
