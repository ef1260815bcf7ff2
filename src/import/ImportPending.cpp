// The import command, not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::importExternalMap() {}

} // namespace pondril
