// Sidebar and bin steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::applyDirectoryVisibility() {}
void App::refreshDirectory() {}
void App::purgeExpiredTrash(Date) {}
void App::leaveDeletedView() {}

} // namespace pondril
