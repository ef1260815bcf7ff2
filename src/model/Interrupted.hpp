#pragma once

#include <cerrno>

namespace pondril {

// Makes a system call again for as long as a signal interrupts it (EINTR) and gives what the
// last try gave, with its errno: a signal that this program handles, such as the SIGTERM that
// starts its orderly end, must not fail the write, flush or rename it arrived during.
template <typename Call> auto retryInterrupted(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

} // namespace pondril
