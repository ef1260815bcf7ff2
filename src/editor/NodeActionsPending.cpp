// Tree-editing and move actions whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::addNodeMenu(QWidget*) {}
void App::adjustNodeMenu(QWidget*) {}
void App::fold() {}
void App::toggle() {}
void App::undoAction() {}
void App::deleteNode() {}
void App::dragNode(const Uuid&, const QPointF&, bool) {}

} // namespace pondril
