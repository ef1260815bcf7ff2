#include "platform/TerminationSignals.hpp"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <string_view>
#include <thread>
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

// When the way out began (the first signal or endWithin), and when the first signal came, in
// monotonic nanoseconds; 0 before.
std::atomic<std::int64_t> endingSince{0};
std::atomic<std::int64_t> firstSignalAt{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
// Posted once the way out began: wakes the thread that ends the process at the deadline.
sem_t deadlineArmed;
std::atomic<bool> watchStarted{false};

std::int64_t monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void say(std::string_view text) {
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

// True for the call that began the way out.
bool beginEnding(std::int64_t now) {
    std::int64_t none = 0;
    if (!endingSince.compare_exchange_strong(none, now))
        return false;
    ::sem_post(&deadlineArmed);
    return true;
}

void watchDeadline() {
    while (::sem_wait(&deadlineArmed) != 0) {
    }
    const std::int64_t end =
        endingSince.load() +
        std::chrono::duration_cast<std::chrono::nanoseconds>(TerminationSignals::deadline).count();
    timespec at{static_cast<time_t>(end / 1'000'000'000), static_cast<long>(end % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
    say("pondril: 退出时的保存没能在 5 秒内完成，程序不再等待。没写完的改动没有存下，"
        "library.json 保留上一次写成的内容。\n");
    ::_exit(1);
}

extern "C" void noteSignal(int number) {
    const int saved = errno;
    const std::int64_t now = monotonicNow();
    beginEnding(now);
    std::int64_t none = 0;
    if (!firstSignalAt.compare_exchange_strong(none, now) &&
        now - none >
            std::chrono::duration_cast<std::chrono::nanoseconds>(TerminationSignals::sameRequest)
                .count()) {
        // Asked again while the program saves on its way out: it ends now, by this signal.
        say("pondril: 再次收到结束信号，没等保存完成就退出。\n");
        ::signal(number, SIG_DFL);
        ::raise(number); // blocked until the handler returns, then it ends the process
        errno = saved;
        return;
    }
    signalled.store(true, std::memory_order_relaxed);
    const char byte = static_cast<char>(number);
    // Non-blocking: with the pipe full, one more byte adds nothing.
    [[maybe_unused]] ssize_t n = ::write(writeEnd, &byte, 1);
    errno = saved;
}

// The thread that keeps the deadline: made once, before any handler can post to it, and left
// waiting for the life of the process.
void startDeadlineWatch() {
    if (watchStarted.exchange(true))
        return;
    ::sem_init(&deadlineArmed, 0, 0);
    std::thread(watchDeadline).detach();
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    signalled.store(false);
    startDeadlineWatch();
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
    // The handler stays: the process is ending, and a late signal must not cut its save short
    // before the deadline. It now writes to a closed descriptor, which fails harmlessly.
    const int end = writeEnd;
    writeEnd = -1;
    ::close(end);
    ::close(readEnd);
    readEnd = -1;
}

bool TerminationSignals::received() {
    return signalled.load(std::memory_order_relaxed);
}

void TerminationSignals::endWithin() {
    startDeadlineWatch();
    beginEnding(monotonicNow());
}

void TerminationSignals::drain() {
    char bytes[64];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
    if (onSignal_)
        onSignal_();
}

} // namespace pondril
