/*
 * Guards a recognition's audio with one mutex: capture appends, the recognizer drains the buffers,
 * and endAudio closes the stream.
 */
#include "platform/Speech.hpp"

#include <utility>

namespace pondril {

void RecognitionRequest::appendAudio(AudioBuffer buffer) {
    std::lock_guard lock(mutex_);
    // Buffers that arrive after endAudio are dropped.
    if (!ended_)
        pending_.push_back(std::move(buffer));
}

void RecognitionRequest::endAudio() {
    std::lock_guard lock(mutex_);
    ended_ = true;
}

std::vector<AudioBuffer> RecognitionRequest::takeAudio() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, {});
}

bool RecognitionRequest::audioEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

} // namespace pondril
