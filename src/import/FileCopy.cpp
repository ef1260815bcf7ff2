/*
 * Copies a regular file into place through a hidden temporary file beside the destination. The
 * source is opened and checked, then its bytes stream in chunks into a mkstemp file. That file is
 * given mode 0644, flushed, closed and renamed over the destination, and finally the folder is
 * flushed. Failures close open descriptors, remove the temporary file once it exists, and throw an
 * Error with the errno and the system's message.
 */
#include "import/FileCopy.hpp"

#include "model/Error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pondril {

namespace {

[[noreturn]] void failWith(int err, const std::filesystem::path& file) {
    throw Error("POSIX", err, "未能复制“" + file.filename().string() + "”：" + systemMessage(err));
}

// Returns false with errno left by the failing write. A short write continues from where it
// stopped, and EINTR retries.
bool writeAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies everything from `in` to `out`; the errno of the first failure, or 0.
int copyAll(int in, int out) {
    // 1 << 20 is 1 MiB per read, held on the heap.
    constexpr std::size_t chunk = 1 << 20;
    auto buffer = std::make_unique<char[]>(chunk);
    for (;;) {
        ssize_t n = ::read(in, buffer.get(), chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (!writeAll(out, buffer.get(), static_cast<std::size_t>(n)))
            return errno;
    }
}

} // namespace

void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that never comes; for a
    // regular file the flag changes nothing.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        failWith(errno, from);
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        int err = errno;
        ::close(in);
        failWith(err, from);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(in);
        if (S_ISDIR(info.st_mode))
            failWith(EISDIR, from);
        throw Error("POSIX", EINVAL,
                    "未能复制“" + from.filename().string() + "”：它不是普通文件。");
    }
    std::filesystem::path folder = to.parent_path();
    if (folder.empty())
        folder = ".";
    // For example, "a/b.txt" gives "a/.b.txt.XXXXXX". mkstemp rewrites the X's in place, and the
    // same string is later renamed or unlinked.
    std::string temporary = (folder / ("." + to.filename().string() + ".XXXXXX")).string();
    int out = ::mkstemp(temporary.data());
    if (out < 0) {
        int err = errno;
        ::close(in);
        failWith(err, from);
    }
    int err = copyAll(in, out);
    ::close(in);
    // Each step runs only if all before it succeeded, but close always runs, and the first error
    // is kept.
    if (!err && ::fchmod(out, 0644) != 0)
        err = errno;
    if (!err && ::fsync(out) != 0)
        err = errno;
    if (::close(out) != 0 && !err)
        err = errno;
    if (!err && ::rename(temporary.c_str(), to.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(temporary.c_str());
        failWith(err, from);
    }
    // Flushing the folder makes the rename durable; a failure here is ignored because the file is
    // already in place.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace pondril
