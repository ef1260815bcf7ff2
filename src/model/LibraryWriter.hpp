#pragma once

#include "model/Error.hpp"
#include "model/Library.hpp"
#include "model/ModelJson.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pondril {

// Writes whole libraries into their file on a thread of its own, so that the thread that edits
// never waits for the encoding or the disk. Writes run one at a time, in the order they were
// asked for. A write that has not started when a newer one is asked for is dropped: the newer
// one holds the whole library too, so the file ends the same. The records given are values
// whose node lists are shared with the caller's (copy on write, with atomic counts), so the
// caller may go on changing its own copies while a write reads these.
class LibraryWriter {
public:
    struct Request {
        std::uint64_t serial = 0; // the caller's number for this save, handed back in its outcome
        std::filesystem::path file;
        Library library;
    };
    struct Outcome {
        std::uint64_t serial = 0;
        std::optional<Error> failure; // none when the file holds the library
    };

    // `finished` runs on the writer's thread after each write, once its outcome can be taken.
    explicit LibraryWriter(std::function<void()> finished = {});
    // Finishes every write asked for, then ends the thread.
    ~LibraryWriter();
    LibraryWriter(const LibraryWriter&) = delete;
    LibraryWriter& operator=(const LibraryWriter&) = delete;

    // Creates the file's folder if needed and replaces the file atomically with the library.
    void write(Request request);
    // Returns once every write asked for so far has finished.
    void wait();
    // The outcomes of finished writes not taken before, oldest first.
    std::vector<Outcome> takeOutcomes();
    // While held, no further write starts, as on a disk that is slow to answer; a write
    // already running finishes. wait() blocks until the writer is let go (from another thread).
    void hold(bool held);

private:
    void run();
    Outcome perform(const Request& request);

    const std::function<void()> finished_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Request> waiting_;
    bool busy_ = false;
    bool held_ = false;
    bool stopping_ = false;
    std::vector<Outcome> outcomes_;
    // Records whose nodes did not change since the last write are not encoded again; only the
    // writer's thread touches it.
    EncodedRoots encoded_;
    std::thread thread_; // last: it starts once everything it uses exists
};

} // namespace pondril
