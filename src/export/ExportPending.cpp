// Export and backup steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::backupError(const Error&) {}
void App::shareMenu(QWidget*) {}

} // namespace pondril
