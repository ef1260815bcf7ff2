#include "model/FileIO.hpp"

#include "model/Error.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pondril {

namespace {

[[noreturn]] void failWith(int err, const std::string& action, const std::filesystem::path& file) {
    throw Error("POSIX", err,
                "未能" + action + "“" + file.filename().string() + "”：" + systemMessage(err));
}

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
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

} // namespace

namespace {

// Where a write to `path` lands: the path itself, or for a symbolic link (say, to a file in a
// synced folder) the link's final target, so that the link stays a link and its target gets
// the new content. A link that leads nowhere fails the write.
std::filesystem::path finalTarget(const std::filesystem::path& path, const std::string& action,
                                  const std::filesystem::path& named) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        failWith(errno, action, named);
    return resolved.get();
}

// Fills a hidden temporary file beside `target` through `fill` (which returns 0 or an errno)
// and renames it over `target`; when the write is durable now, the file is flushed before the
// rename and the folder after it. On failure the temporary file is removed and the target is
// untouched.
template <typename Fill>
void replaceAtomically(const std::filesystem::path& requested, const std::string& action,
                       const std::filesystem::path& named, Durability durability, Fill fill) {
    const std::filesystem::path target = finalTarget(requested, action, named);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        failWith(errno, action, named);
    // mkstemp makes the file private; stored files get the usual permissions.
    int err = ::fchmod(fd, 0644) != 0 ? errno : 0;
    if (!err)
        err = fill(fd);
    if (!err && durability == Durability::now && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temporary.c_str(), target.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(temporary.c_str());
        failWith(err, action, named);
    }
    if (durability != Durability::now)
        return;
    // Flush the rename itself; the new content is already in place, so a failure here is
    // not reported as a failed write.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         Durability durability) {
    replaceAtomically(target, "写入", target, durability,
                      [&](int fd) { return writeAll(fd, bytes) ? 0 : errno; });
}

void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to,
                        Durability durability) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        failWith(errno, "复制", from);
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        int err = errno;
        ::close(in);
        failWith(err, "复制", from);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(in);
        if (S_ISDIR(info.st_mode))
            failWith(EISDIR, "复制", from);
        throw Error("POSIX", EINVAL,
                    "未能复制“" + from.filename().string() + "”：它不是普通文件。");
    }
    try {
        replaceAtomically(to, "复制", from, durability, [&](int out) {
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
                if (!writeAll(out, std::string_view(buffer.get(), static_cast<std::size_t>(n))))
                    return errno;
            }
        });
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

void writeNewFile(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        writeFileAtomically(target, bytes, Durability::atFlush);
        return;
    }
    int err = ::fchmod(fd, 0644) != 0 || !writeAll(fd, bytes) ? errno : 0;
    if (!err) {
        // Naming an open unnamed file goes through its link in /proc.
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0)
            err = errno;
    }
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err == EEXIST || err == ENOSPC || err == EDQUOT || err == EIO)
        failWith(err, "写入", target);
    if (err) // no /proc, or a file system that links no unnamed files
        writeFileAtomically(target, bytes, Durability::atFlush);
}

FileSystemFlush::FileSystemFlush(const std::filesystem::path& folder)
    : folder_(folder), fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0)
        failWith(errno, "写入", folder);
}

FileSystemFlush::~FileSystemFlush() {
    ::close(fd_);
}

void FileSystemFlush::flush() {
    // syncfs reports a failed write-back of any file of the file system since fd_ was opened.
    if (::syncfs(fd_) != 0 || ::fsync(fd_) != 0)
        failWith(errno, "写入", folder_);
}

std::string readWholeFile(const std::filesystem::path& file) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that never comes; for a
    // regular file the flag changes nothing.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        failWith(errno, "读取", file);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int err = errno;
        ::close(fd);
        failWith(err, "读取", file);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode))
            failWith(EISDIR, "读取", file);
        throw Error("POSIX", EINVAL,
                    "未能读取“" + file.filename().string() + "”：它不是普通文件。");
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            failWith(err, "读取", file);
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    failWith(errno, "读取", path);
}

void createFolders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw Error("POSIX", ec.value(),
                    "未能创建文件夹“" + folder.filename().string() + "”：" + ec.message());
    if (!std::filesystem::is_directory(folder))
        throw Error("POSIX", ENOTDIR,
                    "未能创建文件夹“" + folder.filename().string() + "”：" +
                        systemMessage(ENOTDIR));
}

} // namespace pondril
