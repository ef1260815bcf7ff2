// Steps of the materials panel whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::refreshMaterialsFiles() {}
void App::openMaterials(const Uuid&) {}

} // namespace pondril
