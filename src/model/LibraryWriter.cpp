/*
 * Runs library saves on a thread of its own. write() puts the newest request in a single slot,
 * replacing any that has not started. run() takes that request under the mutex, encodes and writes
 * it with the lock released, then stores its outcome. Every flag and the outcome list are guarded
 * by mutex_, and each change is signalled on the one condition variable that wait(), hold() and
 * the destructor also use.
 */
#include "model/LibraryWriter.hpp"

#include "model/FileIO.hpp"

#include <utility>

namespace pondril {

LibraryWriter::LibraryWriter(std::function<void()> finished)
    : finished_(std::move(finished)), thread_([this] { run(); }) {}

LibraryWriter::~LibraryWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so run() cannot miss it between testing its condition and sleeping.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LibraryWriter::write(Request request) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = std::move(request);
    }
    changed_.notify_all();
}

void LibraryWriter::wait() {
    std::unique_lock lock(mutex_);
    // A request run() has taken is gone from waiting_, but busy_ stays set until its outcome is
    // stored.
    changed_.wait(lock, [this] { return !busy_ && !waiting_; });
}

std::vector<LibraryWriter::Outcome> LibraryWriter::takeOutcomes() {
    std::lock_guard lock(mutex_);
    return std::exchange(outcomes_, {});
}

void LibraryWriter::hold(bool held) {
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    changed_.notify_all();
}

void LibraryWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return (waiting_ && !held_) || stopping_; });
        if (!waiting_)
            return; // stopping, and every write asked for is done
        std::optional<Request> request = std::move(waiting_);
        waiting_.reset();
        busy_ = true;
        // Unlocked while encoding and writing, so write() and takeOutcomes() never wait on the
        // disk.
        lock.unlock();
        Outcome outcome = perform(*request);
        request.reset(); // the writer's copies of the lists go before the caller hears of it
        lock.lock();
        outcomes_.push_back(std::move(outcome));
        busy_ = false;
        changed_.notify_all();
        if (finished_) {
            // Called unlocked, so finished_ may call takeOutcomes() without deadlocking.
            lock.unlock();
            finished_();
            lock.lock();
        }
    }
}

LibraryWriter::Outcome LibraryWriter::perform(const Request& request) {
    Outcome outcome{request.serial, std::nullopt};
    try {
        createFolders(request.file.parent_path());
        writeFileAtomically(request.file, encodeLibrary(request.library.records,
                                                        request.library.active, &encoded_));
    } catch (const Error& error) {
        outcome.failure = error;
    } catch (const std::exception& error) {
        // Out of memory while encoding, say: reported like any other failed write.
        outcome.failure = Error("pondril", 0, error.what());
    }
    return outcome;
}

} // namespace pondril
