#include "model/FileIO.hpp"

#include "model/Error.hpp"

#include <cerrno>
#include <cstdio>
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

namespace {

// Copies what is left of `in` into `out`; 0 or the errno of the failed read or write.
int copyAll(int in, int out) {
    constexpr std::size_t chunk = 1 << 20;
    auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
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
}

// Opens a regular file for reading, and gives its size; anything else fails with an Error
// naming `action`.
int openRegularFile(const std::filesystem::path& file, const std::string& action,
                    std::size_t* size = nullptr) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that never comes; for a
    // regular file the flag changes nothing.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        failWith(errno, action, file);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int err = errno;
        ::close(fd);
        failWith(err, action, file);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode))
            failWith(EISDIR, action, file);
        throw Error("POSIX", EINVAL,
                    "未能" + action + "“" + file.filename().string() + "”：它不是普通文件。");
    }
    if (size)
        *size = static_cast<std::size_t>(info.st_size);
    return fd;
}

// The source of a copy, open for reading: a regular file, or an Error with the system's message.
class CopySource {
public:
    explicit CopySource(const std::filesystem::path& from) : fd_(openRegularFile(from, "复制")) {}
    ~CopySource() { ::close(fd_); }
    CopySource(const CopySource&) = delete;
    CopySource& operator=(const CopySource&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to,
                        Durability durability) {
    CopySource in(from);
    replaceAtomically(to, "复制", from, durability, [&](int out) { return copyAll(in.fd(), out); });
}

namespace {

enum class Created { done, unsupported };

// Creates a file that must not exist yet through `fill`, which returns 0 or an errno: in the
// folder `folder` relative to `dir`, named `name` relative to `dir` (`dir` an open folder with
// "." as `folder`, or AT_FDCWD with paths). The file is written without a name and linked into
// place once whole, so its name never shows part of it, and a crash leaves nothing behind.
// Gives `unsupported` where the system or the file system cannot do that.
template <typename Fill>
Created createWhole(int dir, const char* folder, const char* name, const std::string& action,
                    const std::filesystem::path& named, Fill fill) {
    int fd = ::openat(dir, folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return Created::unsupported;
    int err = ::fchmod(fd, 0644) != 0 ? errno : fill(fd);
    if (!err) {
        // Naming an open unnamed file goes through its link in /proc.
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        if (::linkat(AT_FDCWD, link, dir, name, AT_SYMLINK_FOLLOW) != 0)
            err = errno;
    }
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err == EEXIST || err == ENOSPC || err == EDQUOT || err == EIO)
        failWith(err, action, named);
    // Anything else: no /proc, or a file system that links no unnamed files.
    return err ? Created::unsupported : Created::done;
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? "." : folder;
}

} // namespace

void writeNewFile(const std::filesystem::path& target, std::string_view bytes) {
    auto fill = [&](int fd) {
        return writeAll(fd, bytes) ? 0 : errno;
    };
    if (createWhole(AT_FDCWD, folderOf(target).c_str(), target.c_str(), "写入", target, fill) ==
        Created::unsupported)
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

void FileSystemFlush::writeNewFile(const std::string& name, std::string_view bytes) {
    auto fill = [&](int fd) {
        return writeAll(fd, bytes) ? 0 : errno;
    };
    if (createWhole(fd_, ".", name.c_str(), "写入", folder_ / name, fill) == Created::unsupported)
        writeFileAtomically(folder_ / name, bytes, Durability::atFlush);
}

void FileSystemFlush::copyNewFile(const std::filesystem::path& from, const std::string& name) {
    CopySource in(from);
    if (createWhole(fd_, ".", name.c_str(), "复制", from,
                    [&](int out) { return copyAll(in.fd(), out); }) == Created::unsupported) {
        // The source is read again from its start by the fallback.
        copyFileAtomically(from, folder_ / name, Durability::atFlush);
    }
}

void FileSystemFlush::flush() {
    // syncfs reports a failed write-back of any file of the file system since fd_ was opened.
    if (::syncfs(fd_) != 0 || ::fsync(fd_) != 0)
        failWith(errno, "写入", folder_);
}

std::string readWholeFile(const std::filesystem::path& file) {
    std::size_t size = 0;
    int fd = openRegularFile(file, "读取", &size);
    std::string out;
    out.reserve(size);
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
