// The materials panel, not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::openMaterials(const Uuid&) {}

} // namespace pondril
