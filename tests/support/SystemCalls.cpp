/*
 * Replaces C library calls by defining them with C linkage in the program itself; each one
 * forwards to the next definition, found with dlsym(RTLD_NEXT). Global state shared by all the
 * replacements decides what happens to a call: the log and the watcher, the disk mode with its
 * folder and its budget of room, the per-name interruption flags, and the refusal of unnamed
 * files. The RAII classes at the end of the file set that state. Each constructor fills in its
 * data first and raises its atomic flag last. Each destructor lowers the flag.
 */
#include "support/SystemCalls.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <stdio.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace {

// The C library's own function of that name, found once.
template <typename F> F real(const char* name) {
    // RTLD_NEXT looks past this object in symbol lookup order, so it returns the C library's
    // function instead of the replacement defined here.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using FsyncCall = int (*)(int);
using RenameCall = int (*)(const char*, const char*);
using Rename2Call = int (*)(int, const char*, int, const char*, unsigned);
using WriteCall = ssize_t (*)(int, const void*, size_t);
using RangeCall = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned);
using SendfileCall = ssize_t (*)(int, int, off_t*, size_t);
using SyncRangeCall = int (*)(int, off64_t, off64_t, unsigned);
using OpenatCall = int (*)(int, const char*, int, ...);

// Resolved before main, so that no call made later (one from a signal handler included) has to.
struct RealCalls {
    FsyncCall fsync = real<FsyncCall>("fsync");
    FsyncCall fdatasync = real<FsyncCall>("fdatasync");
    FsyncCall syncfs = real<FsyncCall>("syncfs");
    RenameCall rename = real<RenameCall>("rename");
    Rename2Call renameat2 = real<Rename2Call>("renameat2");
    WriteCall write = real<WriteCall>("write");
    RangeCall copyFileRange = real<RangeCall>("copy_file_range");
    SendfileCall sendfile = real<SendfileCall>("sendfile");
    SyncRangeCall syncFileRange = real<SyncRangeCall>("sync_file_range");
    OpenatCall openat = real<OpenatCall>("openat");
};

RealCalls& libc() {
    static RealCalls table;
    return table;
}
// Initialising a namespace-scope reference forces the table to be built during static
// initialisation, before main.
[[maybe_unused]] const RealCalls& resolvedEarly = libc();

// ---- the log and the watcher ----

std::atomic<bool> logging{false};
std::mutex logLock;
std::vector<std::string> logged;

std::atomic<bool> watching{false};
std::mutex watcherLock;
std::function<void(const std::string&)> watcher;

// Whether a call is to be written down: the entry is only made then.
bool observed() {
    // Two atomic loads decide whether an entry is built at all, so unobserved calls never build
    // strings.
    return logging.load() || watching.load();
}

std::string pathOf(int fd) {
    char link[32], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    // readlink does not add a terminator, so its length is used directly. A descriptor that cannot
    // be resolved is shown as "?".
    return n < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(n));
}

void note(const std::string& entry) {
    if (logging.load()) {
        std::lock_guard<std::mutex> hold(logLock);
        logged.push_back(entry);
    }
    if (watching.load()) {
        // The watcher is copied under the lock and then called outside it. That way, a watcher
        // that itself flushes or renames can re-enter note without deadlocking on watcherLock.
        std::function<void(const std::string&)> watch;
        {
            std::lock_guard<std::mutex> hold(watcherLock);
            watch = watcher;
        }
        if (watch)
            watch(entry);
    }
}

// ---- the disk doubles ----
// Set up before `disk` is armed and left alone while it is, so that a write (also one from a
// signal handler) reads them without a lock.

enum class Disk { normal, full, slow };
std::atomic<Disk> disk{Disk::normal};
char diskFolder[PATH_MAX];
std::size_t diskFolderLength = 0;
std::size_t room = 0;
std::atomic<std::size_t> used{0};
long nanosecondsPerMiB = 0;

bool underFolder(int fd) {
    char link[32], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, target, sizeof target);
    // The path must continue past the folder with a '/', so "/a/bc/x" does not match the folder
    // "/a/b", and the folder itself does not match either.
    return n > static_cast<ssize_t>(diskFolderLength) &&
           std::memcmp(target, diskFolder, diskFolderLength) == 0 &&
           target[diskFolderLength] == '/';
}

// How much of `count` bytes into `fd` may be written now: 0 with errno ENOSPC on a full disk.
// `reserved` tells whether that much was taken from the room left.
std::size_t allowed(int fd, std::size_t count, bool& reserved) {
    reserved = false;
    const Disk mode = disk.load();
    // In normal mode, for empty writes, and for descriptors outside the folder, the count passes
    // through untouched.
    if (mode == Disk::normal || count == 0 || !underFolder(fd))
        return count;
    if (mode == Disk::slow) {
        // For example, 100 ms per MiB gives 100,000,000 ns; a 512 KiB write then sleeps 50,000,000
        // ns, which is 50 ms.
        long nanoseconds = static_cast<long>(static_cast<double>(nanosecondsPerMiB) *
                                             static_cast<double>(count) / (1 << 20));
        timespec pause{nanoseconds / 1000000000, nanoseconds % 1000000000};
        // A signal interrupts the sleep, nanosleep leaves the time remaining in `pause`, and the
        // loop sleeps for that remainder.
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
        return count;
    }
    std::size_t before = used.load();
    std::size_t take = 0;
    do {
        // On failure, compare_exchange_weak reloads `before`, and the share is recomputed. With
        // room 1000, used 900 and count 300, take is 100 and used becomes 1000; the next call gets
        // 0 and fails with ENOSPC.
        take = std::min(count, room - std::min(room, before));
    } while (!used.compare_exchange_weak(before, before + take));
    if (take == 0)
        errno = ENOSPC;
    reserved = take > 0;
    return take;
}

// Gives back what a call that reserved `take` bytes did not write.
ssize_t settle(bool reserved, std::size_t take, ssize_t written) {
    if (reserved)
        used.fetch_sub(take - static_cast<std::size_t>(std::max<ssize_t>(written, 0)));
    return written;
}

void arm(Disk mode, const std::filesystem::path& folder) {
    const std::string canonical = std::filesystem::weakly_canonical(folder).string();
    std::snprintf(diskFolder, sizeof diskFolder, "%s", canonical.c_str());
    diskFolderLength = std::strlen(diskFolder);
    used.store(0);
    // The mode is stored after the folder and counter are in place, so a write never sees the mode
    // before the data it needs.
    disk.store(mode);
}

// ---- interruptions and file systems without unnamed files ----

// A folder that a double acts in, by its path as given and as the kernel names it.
struct Folder {
    // The path as given, which is matched against paths passed to rename.
    char given[PATH_MAX] = {};
    // The kernel's form, which is matched against what /proc/self/fd reports for descriptors.
    char canonical[PATH_MAX] = {};

    void set(const std::filesystem::path& folder) {
        std::snprintf(given, sizeof given, "%s", folder.c_str());
        std::snprintf(canonical, sizeof canonical, "%s",
                      std::filesystem::weakly_canonical(folder).c_str());
    }
    // Whether `path` is the folder or lies under it.
    bool holds(const char* path) const {
        for (const char* folder : {given, canonical}) {
            const std::size_t n = std::strlen(folder);
            // An empty entry is skipped, so a Folder that was never set matches nothing.
            if (n > 0 && std::strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == 0))
                return true;
        }
        return false;
    }
    bool holds(int fd) const {
        char link[32], target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n < 0)
            return false;
        target[n] = 0;
        return holds(target);
    }
};

enum Interruptible {
    fsyncCall,
    fdatasyncCall,
    syncfsCall,
    syncFileRangeCall,
    renameCall,
    renameat2Call,
    writeCall,
    copyFileRangeCall,
    interruptibleCount
};
constexpr const char* interruptibleNames[interruptibleCount] = {
    "fsync",  "fdatasync", "syncfs", "sync_file_range",
    "rename", "renameat2", "write",  "copy_file_range"};

std::atomic<bool> interrupting{false};
Folder interruptedFolder;
// Whether each call name was listed in Interruptions.
std::atomic<bool> interrupted[interruptibleCount];
// Whether the last call of that name was interrupted, so that the next one is let through.
std::atomic<bool> retrying[interruptibleCount];
std::atomic<int> interruptions{0};

// Whether this call fails with EINTR: every other call of an armed name, the first of them.
template <typename Where> bool interrupts(Interruptible call, Where where) {
    if (!interrupting.load() || !interrupted[call].load() || !interruptedFolder.holds(where))
        return false;
    // The state is kept per name, not per file. The first fsync under the folder fails with EINTR,
    // the second goes through, and the third fails again.
    if (retrying[call].exchange(false))
        return false;
    retrying[call].store(true);
    interruptions.fetch_add(1);
    errno = EINTR;
    return true;
}

std::atomic<bool> noUnnamedFiles{false};
Folder unnamedFolder;

// Whether `openat(dir, path, flags)` asks for an unnamed file under the folder without them.
bool refusedUnnamed(int dir, const char* path, int flags) {
    // The __O_TMPFILE mask includes the O_DIRECTORY bit, so the whole mask must match; O_DIRECTORY
    // alone is not refused.
    if (!noUnnamedFiles.load() || (flags & __O_TMPFILE) != __O_TMPFILE)
        return false;
    // Relative to a descriptor, only the descriptor's folder is checked; `path` is not joined onto
    // it.
    if (dir == AT_FDCWD || path[0] == '/')
        return unnamedFolder.holds(path);
    return unnamedFolder.holds(dir);
}

} // namespace

extern "C" {

int fsync(int fd) {
    if (observed())
        note("fsync " + pathOf(fd));
    if (interrupts(fsyncCall, fd))
        return -1;
    return libc().fsync(fd);
}

int fdatasync(int fd) {
    // Recorded under the name "fsync", so the log does not tell fdatasync from fsync.
    if (observed())
        note("fsync " + pathOf(fd));
    if (interrupts(fdatasyncCall, fd))
        return -1;
    return libc().fdatasync(fd);
}

int syncfs(int fd) noexcept {
    if (observed())
        note("syncfs " + pathOf(fd));
    if (interrupts(syncfsCall, fd))
        return -1;
    return libc().syncfs(fd);
}

int rename(const char* from, const char* to) noexcept {
    if (observed())
        note(std::string("rename ") + from + " -> " + to);
    if (interrupts(renameCall, from))
        return -1;
    return libc().rename(from, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned flags) noexcept {
    if (observed())
        note(std::string("rename ") + from + " -> " + to);
    if (interrupts(renameat2Call, from))
        return -1;
    return libc().renameat2(fromFolder, from, toFolder, to, flags);
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned flags) {
    if (observed())
        note("sync_file_range " + pathOf(fd) + " " + std::to_string(offset) + "+" +
             std::to_string(count) + ((flags & SYNC_FILE_RANGE_WAIT_AFTER) ? " wait" : ""));
    if (interrupts(syncFileRangeCall, fd))
        return -1;
    return libc().syncFileRange(fd, offset, count, flags);
}

int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    // The caller passes a mode only with O_CREAT or O_TMPFILE, so only then is the variadic
    // argument read.
    if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (refusedUnnamed(dir, path, flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return libc().openat(dir, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t count) {
    // Not logged. The interruption is checked before any room is reserved, so an interrupted write
    // uses up none of the room.
    if (interrupts(writeCall, fd))
        return -1;
    bool reserved = false;
    const std::size_t take = allowed(fd, count, reserved);
    // No room left: errno was set to ENOSPC by allowed. A zero-byte write still reaches the C
    // library.
    if (take == 0 && count > 0)
        return -1;
    return settle(reserved, take, libc().write(fd, data, take));
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t length,
                        unsigned flags) {
    if (interrupts(copyFileRangeCall, out))
        return -1;
    bool reserved = false;
    const std::size_t take = allowed(out, length, reserved);
    if (take == 0 && length > 0)
        return -1;
    return settle(reserved, take, libc().copyFileRange(in, inOffset, out, outOffset, take, flags));
}

// Never interrupted and never logged; only the full and slow disk modes apply.
ssize_t sendfile(int out, int in, off_t* offset, size_t count) noexcept {
    bool reserved = false;
    const std::size_t take = allowed(out, count, reserved);
    if (take == 0 && count > 0)
        return -1;
    return settle(reserved, take, libc().sendfile(out, in, offset, take));
}

} // extern "C"

namespace pondril::test {

SystemCallLog::SystemCallLog() {
    // Earlier entries are cleared under the lock before logging starts.
    std::lock_guard<std::mutex> hold(logLock);
    logged.clear();
    logging.store(true);
}

SystemCallLog::~SystemCallLog() {
    // Only stops logging; the entries stay until the next SystemCallLog clears them.
    logging.store(false);
}

std::vector<std::string> SystemCallLog::calls() const {
    std::lock_guard<std::mutex> hold(logLock);
    return logged;
}

CallWatch::CallWatch(std::function<void(const std::string&)> watch) {
    {
        std::lock_guard<std::mutex> hold(watcherLock);
        // The watcher is installed before `watching` turns on, so note never finds the flag set
        // while the watcher is empty.
        watcher = std::move(watch);
    }
    watching.store(true);
}

CallWatch::~CallWatch() {
    // A note that copied the watcher before this point may still call it after the destructor
    // returns.
    watching.store(false);
    std::lock_guard<std::mutex> hold(watcherLock);
    watcher = nullptr;
}

FullDisk::FullDisk(const std::filesystem::path& folder, std::size_t bytes) {
    // `room` is set before arm, which also resets `used` to 0 and then sets the mode.
    room = bytes;
    arm(Disk::full, folder);
}

FullDisk::~FullDisk() {
    disk.store(Disk::normal);
}

SlowDisk::SlowDisk(const std::filesystem::path& folder, std::chrono::milliseconds perMiB) {
    // Converts milliseconds to nanoseconds, since allowed computes its sleep in nanoseconds.
    nanosecondsPerMiB = static_cast<long>(perMiB.count()) * 1000000;
    arm(Disk::slow, folder);
}

SlowDisk::~SlowDisk() {
    disk.store(Disk::normal);
}

Interruptions::Interruptions(const std::filesystem::path& folder,
                             const std::vector<std::string>& calls) {
    interruptedFolder.set(folder);
    interruptions.store(0);
    // Resets every name's retry state, and arms a name only if it appears in `calls`.
    for (int i = 0; i < interruptibleCount; ++i) {
        retrying[i].store(false);
        interrupted[i].store(std::find(calls.begin(), calls.end(), interruptibleNames[i]) !=
                             calls.end());
    }
    // Raised last, after the folder and flags are set.
    interrupting.store(true);
}

Interruptions::~Interruptions() {
    interrupting.store(false);
}

int Interruptions::count() const {
    return interruptions.load();
}

NoUnnamedFiles::NoUnnamedFiles(const std::filesystem::path& folder) {
    // The folder is set before the flag, so refusedUnnamed never checks against a stale folder.
    unnamedFolder.set(folder);
    noUnnamedFiles.store(true);
}

NoUnnamedFiles::~NoUnnamedFiles() {
    noUnnamedFiles.store(false);
}

} // namespace pondril::test
