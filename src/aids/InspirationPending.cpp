// The giraffe menu's inspiration and revisit items, whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::drawInspiration() {}
void App::mascotRevisit() {}

} // namespace pondril
