#include "model/FileIO.hpp"

#include "model/Error.hpp"
#include "model/Interrupted.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pondril {

namespace {

// What a fill gives instead of an errno when its StopRequest ended it.
constexpr int stopped = -1;

// How a failure names a file by default: its name, in quotes.
std::string inQuotes(const std::filesystem::path& file) {
    return "“" + file.filename().string() + "”";
}

// A failure to do `action` to the file that `shown` names, quotes included.
[[noreturn]] void failAs(int err, const std::string& action, const std::string& shown) {
    if (err == stopped)
        throw CopyCancelled();
    throw Error("POSIX", err, "未能" + action + shown + "：" + systemMessage(err));
}

[[noreturn]] void failWith(int err, const std::string& action, const std::filesystem::path& file) {
    failAs(err, action, inQuotes(file));
}

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = retryInterrupted([&] { return ::write(fd, data, left); });
        if (n < 0)
            return false;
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
                                  const std::string& shown) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        failAs(errno, action, shown);
    return resolved.get();
}

// Renames, replacing what is at `to`: 0 or the errno.
int renamed(const std::filesystem::path& from, const std::filesystem::path& to) {
    return retryInterrupted([&] { return ::rename(from.c_str(), to.c_str()); }) == 0 ? 0 : errno;
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? "." : folder;
}

// The hidden temporary name of a write to `target`'s name: "." + the name + "." + six letters
// or digits; the name it will take when this is one, else empty.
constexpr std::string_view temporarySuffix = ".XXXXXX";

std::string_view targetOfTemporary(std::string_view name) {
    const std::size_t suffix = temporarySuffix.size();
    if (name.size() <= 1 + suffix || name.front() != '.' || name[name.size() - suffix] != '.')
        return {};
    for (char c : name.substr(name.size() - suffix + 1))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
    return name.substr(1, name.size() - 1 - suffix);
}

// Makes the hidden temporary file of a write to `target`, open and locked: the lock tells a
// clean-up of what killed writes left (removeUnfinishedWrites) that this one is still running.
int makeTemporary(const std::filesystem::path& target, std::string& temporary,
                  const std::string& action, const std::string& shown) {
    for (int attempt = 1;; ++attempt) {
        temporary = (folderOf(target) / ("." + target.filename().string())).string();
        temporary += temporarySuffix;
        int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            failAs(errno, action, shown);
        takeLock(fd, true);
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_nlink > 0)
            return fd;
        // A clean-up took the file between its making and its lock.
        ::close(fd);
        if (attempt == 3)
            failAs(ENOENT, action, shown);
    }
}

// Fills a hidden temporary file beside `target` through `fill` (which returns 0, an errno or
// `stopped`) and gives it the target's name through `place` (which returns 0 or an errno);
// when the write is durable now, the file is flushed before. On failure the temporary file is
// removed and the target is untouched.
template <typename Fill, typename Place>
void fillTemporary(const std::filesystem::path& target, const std::string& action,
                   const std::string& shown, Durability durability, Fill fill, Place place) {
    std::string temporary;
    int fd = makeTemporary(target, temporary, action, shown);
    // mkostemp makes the file private; stored files get the usual permissions.
    int err = ::fchmod(fd, 0644) != 0 ? errno : fill(fd);
    if (!err && durability == Durability::now &&
        retryInterrupted([fd] { return ::fsync(fd); }) != 0)
        err = errno;
    // The close reports the last failed write-backs; a second handle keeps the lock until the
    // file has its name or is gone.
    const int held = ::dup(fd);
    if (held < 0 && !err)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err)
        err = place(temporary, target);
    if (err)
        ::unlink(temporary.c_str());
    if (held >= 0)
        ::close(held);
    if (err)
        failAs(err, action, shown);
}

// Replaces `requested` through fillTemporary and a rename over it; when the write is durable
// now, the folder is flushed after the rename.
template <typename Fill>
void replaceAtomically(const std::filesystem::path& requested, const std::string& action,
                       const std::string& shown, Durability durability, Fill fill) {
    const std::filesystem::path target = finalTarget(requested, action, shown);
    fillTemporary(
        target, action, shown, durability, fill,
        [](const std::string& from, const std::filesystem::path& to) { return renamed(from, to); });
    if (durability != Durability::now)
        return;
    // Flush the rename itself; the new content is already in place, so a failure here is
    // not reported as a failed write.
    int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        retryInterrupted([dir] { return ::fsync(dir); });
        ::close(dir);
    }
}

} // namespace

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         Durability durability) {
    replaceAtomically(target, "写入", inQuotes(target), durability,
                      [&](int fd) { return writeAll(fd, bytes) ? 0 : errno; });
}

namespace {

// How much a copy moves between two looks at its StopRequest.
constexpr std::size_t copyStep = 1 << 20;

// How much of a copy is handed to the disk at a time.
constexpr off_t writeBackPiece = 8 << 20;

// How much the copies of one FileSystemFlush write between two flushes of the disk's own
// write cache.
constexpr std::size_t cacheFlushEvery = 64 << 20;

// A failure of a call that only hurries the write-back, which the file system may not support:
// the flush at the end writes all the same.
bool unsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ESPIPE;
}

// Writes a copy back to the disk while it is made. A flush waits for whatever is still in
// memory and cannot be stopped once called, so each piece is handed to the disk as soon as it
// is written and the copy waits for the piece before it: no more than two pieces are ever left
// to write. The disk's own cache is flushed every so many bytes, for the same reason.
class WriteBehind {
public:
    WriteBehind(int fd, std::size_t& uncached) : fd_(fd), uncached_(uncached) {}

    // After `n` more bytes at the end of the file: 0 or the errno of a failed write-back.
    int wrote(std::size_t n) {
        end_ += static_cast<off_t>(n);
        uncached_ += n;
        if (end_ - started_ >= writeBackPiece) {
            const off_t before = waiting_;
            waiting_ = started_;
            if (int err = start())
                return err;
            // The piece before: written back before the copy goes on.
            if (before < waiting_)
                if (int err = range(before, waiting_ - before,
                                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                        SYNC_FILE_RANGE_WAIT_AFTER))
                    return err;
        }
        if (uncached_ >= cacheFlushEvery) {
            uncached_ = 0;
            if (retryInterrupted([this] { return ::fdatasync(fd_); }) != 0 && !unsupported(errno))
                return errno;
        }
        return 0;
    }

    // At the end of the file: the write-back of the rest starts, for the flush to wait for.
    int finish() { return end_ > started_ ? start() : 0; }

private:
    int start() {
        const off_t from = started_;
        started_ = end_;
        return range(from, end_ - from, SYNC_FILE_RANGE_WRITE);
    }
    int range(off_t from, off_t length, unsigned flags) {
        if (noWriteBack_)
            return 0;
        if (retryInterrupted([&] { return ::sync_file_range(fd_, from, length, flags); }) == 0)
            return 0;
        if (!unsupported(errno))
            return errno;
        noWriteBack_ = true;
        return 0;
    }

    int fd_;
    std::size_t& uncached_;
    off_t started_ = 0; // where the piece not yet handed to the disk begins
    off_t waiting_ = 0; // where the last piece handed to the disk begins
    off_t end_ = 0;
    bool noWriteBack_ = false; // the file system refused the call
};

// Copies what is left of `in` into `out`, writing it back as it goes: 0, the errno of the
// failed read, write or write-back, or `stopped`. The kernel copies where it can; each way that
// the system or the file systems refuse hands over to the next, from the same offsets (a
// refused call has copied nothing).
int copyAll(int in, int out, const StopRequest& stop, std::size_t& uncached) {
    enum class Way { range, sendfile, buffered };
    Way way = Way::range;
    std::unique_ptr<char[]> buffer;
    WriteBehind behind(out, uncached);
    bool nothingYet = true;
    for (;;) {
        if (stop && stop())
            return stopped;
        ssize_t n = 0;
        switch (way) {
        case Way::range:
            n = retryInterrupted(
                [&] { return ::copy_file_range(in, nullptr, out, nullptr, copyStep, 0); });
            break;
        case Way::sendfile:
            n = retryInterrupted([&] { return ::sendfile(out, in, nullptr, copyStep); });
            break;
        case Way::buffered:
            if (!buffer)
                buffer = std::make_unique_for_overwrite<char[]>(copyStep);
            n = retryInterrupted([&] { return ::read(in, buffer.get(), copyStep); });
            if (n > 0 &&
                !writeAll(out, std::string_view(buffer.get(), static_cast<std::size_t>(n))))
                return errno;
            break;
        }
        if (n < 0) {
            const int err = errno;
            if (way != Way::buffered &&
                (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)) {
                way = way == Way::range ? Way::sendfile : Way::buffered;
                continue;
            }
            return err;
        }
        if (n == 0) {
            // A kernel copy that gives nothing at the very start may not see the content (some
            // file systems report no size for their files): plain reads tell.
            if (way != Way::buffered && nothingYet) {
                way = Way::buffered;
                continue;
            }
            return behind.finish();
        }
        nothingYet = false;
        if (int err = behind.wrote(static_cast<std::size_t>(n)))
            return err;
    }
}

// Opens a regular file for reading, and gives its size; anything else fails with an Error
// naming `action`.
int openRegularFile(const std::filesystem::path& file, const std::string& action,
                    const std::string& shown, std::size_t* size = nullptr) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer that never comes; for a
    // regular file the flag changes nothing.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        failAs(errno, action, shown);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int err = errno;
        ::close(fd);
        failAs(err, action, shown);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode))
            failAs(EISDIR, action, shown);
        throw Error("POSIX", EINVAL, "未能" + action + shown + "：它不是普通文件。");
    }
    if (size)
        *size = static_cast<std::size_t>(info.st_size);
    return fd;
}

// The source of a copy, open for reading: a regular file, or an Error with the system's message.
class CopySource {
public:
    CopySource(const std::filesystem::path& from, const std::string& shown)
        : shown_(shown), fd_(openRegularFile(from, "复制", shown)) {}
    ~CopySource() { ::close(fd_); }
    CopySource(const CopySource&) = delete;
    CopySource& operator=(const CopySource&) = delete;
    int fd() const { return fd_; }
    // Back to the start, for a second try.
    void rewind() const {
        if (::lseek(fd_, 0, SEEK_SET) != 0)
            failAs(errno, "复制", shown_);
    }

private:
    std::string shown_;
    int fd_;
};

enum class Created { done, unsupported };

// Creates a file that must not exist yet through `fill`, which returns 0, an errno or
// `stopped`: in the folder `folder` relative to `dir`, named `name` relative to `dir` (`dir` an
// open folder with "." as `folder`, or AT_FDCWD with paths). The file is written without a name
// and linked into place once whole, so its name never shows part of it, and a crash or a failed
// fill leaves nothing behind. Gives `unsupported` where the system or the file system cannot do
// that; a failed fill is the fill's failure, never retried.
template <typename Fill>
Created createWhole(int dir, const char* folder, const char* name, const std::string& action,
                    const std::string& shown, Fill fill) {
    int fd = ::openat(dir, folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return Created::unsupported;
    int err = ::fchmod(fd, 0644) != 0 ? errno : fill(fd);
    bool linking = false, linked = false;
    if (!err) {
        // Naming an open unnamed file goes through its link in /proc.
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        linking = true;
        if (::linkat(AT_FDCWD, link, dir, name, AT_SYMLINK_FOLLOW) != 0)
            err = errno;
        else
            linked = true;
    }
    if (::close(fd) != 0 && !err) {
        err = errno;
        // A write-back the close reports as failed: the name must not show the file.
        if (linked)
            ::unlinkat(dir, name, 0);
    }
    if (!err)
        return Created::done;
    // A link refused for want of /proc, or by a file system that links no unnamed files.
    if (linking && !linked && err != EEXIST && err != ENOSPC && err != EDQUOT && err != EIO)
        return Created::unsupported;
    failAs(err, action, shown);
}

// Creates `target`, which must not exist yet, the way createWhole does where it cannot: a
// hidden temporary file takes the name only when whole and only when nothing else has it by
// then.
template <typename Fill>
void createUnderTemporaryName(const std::filesystem::path& target, const std::string& action,
                              const std::string& shown, Fill fill) {
    fillTemporary(target, action, shown, Durability::atFlush, fill,
                  [](const std::string& from, const std::filesystem::path& to) {
                      return renameWithoutReplacing(from, to);
                  });
}

} // namespace

bool takeLock(int fd, bool wait) {
    return retryInterrupted([&] { return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)); }) == 0;
}

void removeUnfinishedWrites(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& isOwnName) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    std::vector<std::string> leftovers;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        const std::string_view target = targetOfTemporary(name);
        if (!target.empty() && isOwnName(target))
            leftovers.push_back(std::move(name));
    }
    for (const std::string& name : leftovers) {
        int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat locked {
        }, named{};
        // Once locked, the name must still lead to that file: the write that held the lock may
        // have just given it its own name.
        if (::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && takeLock(fd, false) &&
            ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            ::unlinkat(dir, name.c_str(), 0);
        ::close(fd); // releases the lock
    }
    ::close(dir);
}

void throwIfStopped(const StopRequest& stop) {
    if (stop && stop())
        throw CopyCancelled();
}

int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (retryInterrupted([&] {
            return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        }) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return err;
    // A file system without no-replace renames: look, then rename.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renamed(from, to);
}

void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        failWith(errno, "写入", folder);
    int err = retryInterrupted([fd] { return ::fsync(fd); }) != 0 ? errno : 0;
    ::close(fd);
    if (err)
        failWith(err, "写入", folder);
}

void writeNewFile(const std::filesystem::path& target, std::string_view bytes) {
    auto fill = [&](int fd) {
        return writeAll(fd, bytes) ? 0 : errno;
    };
    if (createWhole(AT_FDCWD, folderOf(target).c_str(), target.c_str(), "写入", inQuotes(target),
                    fill) == Created::unsupported)
        createUnderTemporaryName(target, "写入", inQuotes(target), fill);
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
    if (createWhole(fd_, ".", name.c_str(), "写入", inQuotes(name), fill) == Created::unsupported)
        createUnderTemporaryName(folder_ / name, "写入", inQuotes(name), fill);
}

void FileSystemFlush::copyNewFile(const std::filesystem::path& from, const std::string& name,
                                  const StopRequest& stop, const std::string& shownAs) {
    const std::string shown = shownAs.empty() ? inQuotes(from) : shownAs;
    CopySource in(from, shown);
    auto fill = [&](int out) {
        return copyAll(in.fd(), out, stop, uncached_);
    };
    if (createWhole(fd_, ".", name.c_str(), "复制", shown, fill) == Created::unsupported) {
        in.rewind();
        createUnderTemporaryName(folder_ / name, "复制", shown, fill);
    }
}

void FileSystemFlush::flush(const StopRequest& stop) {
    // syncfs reports a failed write-back of any file of the file system since fd_ was opened.
    throwIfStopped(stop);
    if (retryInterrupted([this] { return ::syncfs(fd_); }) != 0)
        failWith(errno, "写入", folder_);
    throwIfStopped(stop);
    if (retryInterrupted([this] { return ::fsync(fd_); }) != 0)
        failWith(errno, "写入", folder_);
}

std::string readWholeFile(const std::filesystem::path& file) {
    std::size_t size = 0;
    int fd = openRegularFile(file, "读取", inQuotes(file), &size);
    std::string out;
    out.reserve(size);
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = retryInterrupted([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n < 0) {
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
