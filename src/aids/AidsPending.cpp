// Thinking-aid steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::extendMenu(QWidget*) {}
void App::showRevisit(QWidget*) {}

} // namespace pondril
