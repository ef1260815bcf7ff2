// Keyboard steps of the launch whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::installKeyMonitors() {}

} // namespace pondril
