// Sidebar and bin steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::applyDirectoryVisibility() {}
void App::refreshDirectory() {}
void App::purgeExpiredTrash(Date) {}
void App::leaveDeletedView() {}
void App::toggleDirectory() {}
void App::newRecord() {}
void App::clearDateFilter() {}
void App::showToday() {}
void App::showTrash(QWidget*) {}
void App::pickDay(Date) {}

} // namespace pondril
