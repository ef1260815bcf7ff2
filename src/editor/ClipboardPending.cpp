// Branch clipboard commands, not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::copyNodes() {}
void App::pasteNodes() {}

} // namespace pondril
