#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Test doubles at the system-call boundary: a program linked with this file has its own fsync,
// fdatasync, syncfs, sync_file_range, rename, renameat2, write, copy_file_range, sendfile and
// openat, which pass every call on to the C library and, while one of the classes below lives,
// record the flushes, let a test act as they are made, make writes into one folder fail or slow
// down as a full or slow disk does, interrupt calls as a signal does, or refuse unnamed files as
// some file systems do. The code under test runs unchanged. One instance of each class at a time.
namespace pondril::test {

// Records, in order, the flushes and renames the process makes while it lives: "syncfs PATH",
// "fsync PATH" (fdatasync too), "sync_file_range PATH OFFSET+LENGTH" with " wait" after it when
// the call waits for the range's write-back, and "rename FROM -> TO", each path as the kernel
// names it (an unnamed file's as "FOLDER/#INODE (deleted)").
class SystemCallLog {
public:
    SystemCallLog();
    ~SystemCallLog();
    SystemCallLog(const SystemCallLog&) = delete;
    SystemCallLog& operator=(const SystemCallLog&) = delete;

    std::vector<std::string> calls() const;
};

// Hands each call that SystemCallLog records, in the same words, to `watch` on the thread that
// makes it, before it is made, while it lives: a test raises a stop request during one step of
// a flush, say.
class CallWatch {
public:
    explicit CallWatch(std::function<void(const std::string&)> watch);
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;
};

// Writes into files under `folder` (named or not yet) fail with ENOSPC once `room` bytes have
// gone there, the last one short, as on a full disk.
class FullDisk {
public:
    FullDisk(const std::filesystem::path& folder, std::size_t room);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

// Each write into files under `folder` takes `perMiB` for every MiB it writes, as on a slow
// disk.
class SlowDisk {
public:
    SlowDisk(const std::filesystem::path& folder, std::chrono::milliseconds perMiB);
    ~SlowDisk();
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;
};

// Each call named in `calls` ("fsync", "fdatasync", "syncfs", "sync_file_range", "rename",
// "renameat2", "write", "copy_file_range") on a file or path under `folder` fails with EINTR
// before it is made, as when a signal arrives during it; the same call made again goes through,
// and the next one of that name is interrupted again.
class Interruptions {
public:
    Interruptions(const std::filesystem::path& folder, const std::vector<std::string>& calls);
    ~Interruptions();
    Interruptions(const Interruptions&) = delete;
    Interruptions& operator=(const Interruptions&) = delete;

    // How many calls were interrupted so far.
    int count() const;
};

// Opening an unnamed file (O_TMPFILE) under `folder` fails with EOPNOTSUPP, as on a file
// system that has none (exFAT through FUSE, say).
class NoUnnamedFiles {
public:
    explicit NoUnnamedFiles(const std::filesystem::path& folder);
    ~NoUnnamedFiles();
    NoUnnamedFiles(const NoUnnamedFiles&) = delete;
    NoUnnamedFiles& operator=(const NoUnnamedFiles&) = delete;
};

} // namespace pondril::test
