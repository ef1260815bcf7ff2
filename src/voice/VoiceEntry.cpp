// The App side of dictation: the microphone button, the Space hold and its release.
#include "editor/App.hpp"

#include "editor/DrawnMap.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/SelectionCanvas.hpp"
#include "voice/VoiceInput.hpp"

namespace pondril {

namespace {

constexpr double holdDelay = 0.4; // seconds Space must stay down before dictation starts

} // namespace

void App::cancelVoiceInput() {
    if (voice)
        voice->cancelInput();
}

void App::startVoice() {
    // The microphone button takes no keyboard, so the node being edited stays in editing when
    // its own microphone is clicked. Any other field gives up the keyboard, as at a click
    // elsewhere on the map.
    auto own = selected ? fields.find(*selected) : fields.end();
    if (own == fields.end() || !own->second->isEditing())
        canvas->setFocusItem(nullptr, Qt::MouseFocusReason);
    beginInlineVoice(false);
}

void App::beginInlineVoice(bool held) {
    if (deletedPath)
        return;
    if (!voice) {
        if (!speech)
            return;
        voice = new VoiceInput(*speech, this);
        voice->app = this;
    }
    voice->begin(held);
}

void App::beginSpaceGesture() {
    spaceGestureActive = true;
    SelectionCanvas* map = selectionCanvas();
    if (map)
        map->spaceHeld = true;
    QPointer<App> self(this);
    voiceHoldTask = WorkItem::schedule(holdDelay, [self] {
        if (!self)
            return;
        SelectionCanvas* canvas = self->selectionCanvas();
        if (canvas && canvas->isPanning)
            return;
        self->beginInlineVoice(true);
    });
}

bool App::endSpaceGesture() {
    const bool wasActive = spaceGestureActive;
    spaceGestureActive = false;
    if (voiceHoldTask) {
        voiceHoldTask->cancel();
        voiceHoldTask.reset();
    }
    if (voice && voice->held)
        voice->stopRecording();
    if (SelectionCanvas* map = selectionCanvas())
        map->spaceHeld = false;
    if (scroll)
        scroll->viewport()->setCursor(Qt::ArrowCursor);
    return wasActive;
}

void App::panStarted() {
    // A Space-drag pans the map and never starts dictation.
    if (voiceHoldTask)
        voiceHoldTask->cancel();
}

std::optional<Uuid> App::dictationNode() const {
    if (voice && voice->running)
        return voice->nodeID;
    return std::nullopt;
}

void App::setFieldText(const Uuid& id, const std::string& text) {
    drawing->showText(id, text);
}

} // namespace pondril
