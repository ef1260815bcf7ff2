// Sidebar and bin steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::findNode() {}

} // namespace pondril
