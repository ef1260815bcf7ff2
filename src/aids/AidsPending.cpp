// Thinking-aid steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::installMascot() {}
void App::respondMascot() {}
void App::showGiraffe() {}
QWidget* App::mascotView() const {
    return nullptr;
}

} // namespace pondril
