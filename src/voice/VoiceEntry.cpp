// The App side of dictation.
#include "editor/App.hpp"

#include "voice/VoiceInput.hpp"

namespace pondril {

void App::cancelVoiceInput() {
    if (voice)
        voice->cancelInput();
}

} // namespace pondril
