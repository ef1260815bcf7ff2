/*
 * Runs a program in a forked child with its standard output on a pipe, so a test can wait for
 * lines it prints, signal it and collect its wait status. The constructor builds argv and envp
 * before the fork, so the child only redirects, drops privileges and execs. waitForLine and finish
 * both pull bytes through readSome into output. scanned_ marks how far waitForLine has looked, so
 * each line is matched at most once. finish sets pid_ to -1 after reaping the child; otherwise the
 * destructor kills and reaps it.
 */
#include "support/ChildProcess.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pondril::test {

namespace {

constexpr uid_t nobody = 65534;

int elapsedSince(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

} // namespace

bool becomeUnprivileged() {
    if (::geteuid() == 0) {
        // Groups go first, then the group id, then the user id, because after setuid the process
        // may no longer change its groups or gid. A process that is not root changes nothing and
        // counts as unprivileged.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            return false;
    }
    return ::geteuid() != 0;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, bool unprivileged) {
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env(environment);
    // Inherited variables are kept unless `environment` names them. With "HOME=/x" given, any
    // inherited "HOME=..." is dropped, but "HOMEDIR=..." stays, because the prefix compared
    // includes the '='.
    for (char** e = environ; *e; ++e) {
        const char* equals = std::strchr(*e, '=');
        const std::string name(*e, equals ? static_cast<std::size_t>(equals - *e) : 0);
        bool replaced = false;
        for (const std::string& own : environment)
            replaced = replaced || own.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int ends[2];
    // With O_CLOEXEC the pipe ends close at exec; dup2 gives the child's standard output a copy
    // without that flag. The parent closes its write end so that reads see the end once the child
    // closes its own.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        // Exit 126 means dropping privileges failed, and 127 means execve failed.
        if (unprivileged && !becomeUnprivileged())
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    out_ = ends[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        ::close(out_);
}

bool ChildProcess::readSome(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    // False on timeout, on a poll error, at the end of the output, or on a read error.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    output.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool ChildProcess::waitForLine(const std::string& line, int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Every complete line is passed over whether or not it matches. A partial last line waits
        // for more bytes.
        for (std::size_t end; (end = output.find('\n', scanned_)) != std::string::npos;) {
            const bool found = output.compare(scanned_, end - scanned_, line) == 0;
            scanned_ = end + 1;
            if (found)
                return true;
        }
        // The time left shrinks across reads, so the whole wait never exceeds timeoutMs.
        const int left = timeoutMs - elapsedSince(start);
        if (left <= 0 || !readSome(left))
            return false;
    }
}

void ChildProcess::signal(int number) const {
    ::kill(pid_, number);
}

int ChildProcess::finish(int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    // Drains the output until its end or the deadline. Once the deadline has passed, poll only
    // takes what is already waiting.
    while (readSome(std::max(0, timeoutMs - elapsedSince(start)))) {
    }
    for (;;) {
        int status = 0;
        // Polls the child every 10 ms without blocking until the deadline.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        if (elapsedSince(start) > timeoutMs)
            return -1;
        ::usleep(10000);
    }
}

} // namespace pondril::test
