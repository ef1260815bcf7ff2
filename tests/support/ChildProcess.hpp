#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace pondril::test {

// In a child process after fork: when running as root, becomes the user nobody, so that file
// permissions apply as they do to a user. True when the process is then unprivileged. Only
// calls that are safe between fork and exec.
bool becomeUnprivileged();

// A program run in a child process, with its standard output read through a pipe.
class ChildProcess {
public:
    // `environment` holds "NAME=value" entries added to the current environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, bool unprivileged = false);
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the output until a whole line equal to `line` has come; false at the end of the
    // output or after `timeoutMs`.
    bool waitForLine(const std::string& line, int timeoutMs);
    void signal(int number) const;
    // Reads the rest of the output and waits for the end: the wait status, or -1 when the child
    // still ran after `timeoutMs` (it is then killed).
    int finish(int timeoutMs);

    std::string output;

private:
    bool readSome(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    std::size_t scanned_ = 0;
};

} // namespace pondril::test
