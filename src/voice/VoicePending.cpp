// Dictation steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::startVoice() {}
void App::panStarted() {}
std::optional<Uuid> App::dictationNode() const {
    return std::nullopt;
}

} // namespace pondril
