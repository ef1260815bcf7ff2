#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pondril {

// When a replaced file reaches the disk: before the write returns, or at the flush of a
// FileSystemFlush made before it, which covers many files at once.
enum class Durability { now, atFlush };

// Replaces `target` with `bytes` so that a reader only ever sees the old or the new content:
// the bytes go to a hidden temporary file in the same folder, which is renamed over the
// target. With Durability::now the file is flushed to disk before the rename and the folder
// after it. On failure the old file is left untouched, the temporary file is removed and an
// Error with the system's message is thrown.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         Durability durability = Durability::now);

// Asked by a copy before each step of a few MiB whether to stop: true ends the copy with
// CopyCancelled and leaves nothing of the unfinished file. Called on the copying thread, so it
// must be safe to call from there (an atomic flag, say).
using StopRequest = std::function<bool()>;

// What a copy that a StopRequest ended throws.
class CopyCancelled : public std::runtime_error {
public:
    CopyCancelled() : std::runtime_error("copy cancelled") {}
};

// Throws CopyCancelled when `stop` is given and tells to stop: asked between the steps of a
// flush, which cannot be stopped once it runs.
void throwIfStopped(const StopRequest& stop);

// Renames `from` to `to` unless something stands at `to`, also an entry that appeared after
// any earlier look. Gives 0, EEXIST (or ENOTEMPTY) when `to` is taken, or the system's errno.
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Takes the exclusive lock of the file or folder open as `fd`, waiting for it or not. False
// where it is held elsewhere or the file system has no locks.
bool takeLock(int fd, bool wait);

// Removes the hidden temporary files that writes into `folder` left behind when they were
// killed midway, which only writes to a file system without unnamed files make (see
// writeNewFile): only regular files named "." + a name that `isOwnName` accepts + "." + six
// letters or digits, and only those whose lock no running write holds. Whatever cannot be
// removed stays.
void removeUnfinishedWrites(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& isOwnName);

// Flushes a folder's own entries (names made, renamed or removed in it) to disk; throws an
// Error with the system's message.
void syncFolder(const std::filesystem::path& folder);

// Creates `target`, which must not exist yet, holding `bytes`, durable at the flush of a
// FileSystemFlush made before. The file is written without a name and linked into place once
// whole, so its name never shows part of it, and a crash leaves nothing behind; where the
// file system cannot do that, a hidden temporary file is renamed into place. Throws an Error
// with the system's message.
void writeNewFile(const std::filesystem::path& target, std::string_view bytes);

// One flush for many files written into a folder with Durability::atFlush, or through its own
// writeNewFile and copyNewFile, which find the folder through the handle it holds: they are
// durable once flush() returns, and nothing should name them before. Made before those writes,
// so that a failed write-back of any of them (also in other folders of the same file system) is
// reported by flush().
class FileSystemFlush {
public:
    // Throws an Error with the system's message when the folder cannot be opened.
    explicit FileSystemFlush(const std::filesystem::path& folder);
    ~FileSystemFlush();
    FileSystemFlush(const FileSystemFlush&) = delete;
    FileSystemFlush& operator=(const FileSystemFlush&) = delete;

    // writeNewFile and a copy of `from` made the same way, named `name` inside the folder: each
    // found through the folder held open, not by its path again. The copy is the one every
    // stored file is made by: in the kernel where it can (copy_file_range, else sendfile), else
    // by reads and writes, and it fails with the system's own errno (a full disk reads "No
    // space left on device"). It asks `stop`, when given, before every MiB and throws
    // CopyCancelled when told to; a failed or cancelled copy leaves nothing under `name`.
    // The copy is written back to the disk as it is made, so that flush() finds little left
    // to write however big the copies are. A failed copy names the file as `shownAs` does,
    // quotes included (“会议纪要.pdf”, say, for a stored file the user knows by that name), or
    // by `from`'s own name when it is empty.
    void writeNewFile(const std::string& name, std::string_view bytes);
    void copyNewFile(const std::filesystem::path& from, const std::string& name,
                     const StopRequest& stop = {}, const std::string& shownAs = {});

    // Flushes everything written to the folder's file system, then the folder itself; throws
    // an Error with the system's message when the system reports a failed write. Asks `stop`,
    // when given, before each of the two and throws CopyCancelled when told to.
    void flush(const StopRequest& stop = {});

private:
    std::filesystem::path folder_;
    int fd_;
    std::size_t uncached_ = 0; // bytes copied since the disk's cache was last flushed
};

// The whole content of a file; throws an Error with the system's message.
std::string readWholeFile(const std::filesystem::path& file);

// Whether anything stands at `path`, a symbolic link too, resolvable or not. Only a missing
// entry (ENOENT, or ENOTDIR: a component is a plain file, so nothing can be there) counts as
// absent; any other failure to look, such as a folder without search permission, a loop of links
// or an I/O error, throws an Error with the system's message, so that a caller never takes a
// place it cannot see into for an empty one.
bool entryExists(const std::filesystem::path& path);

// Creates a folder and its missing parents; an existing folder is no error.
void createFolders(const std::filesystem::path& folder);

} // namespace pondril
