// Dictation steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::cancelVoiceInput() {}

} // namespace pondril
