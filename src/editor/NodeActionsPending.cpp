// Tree-editing and move actions whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::dragNode(const Uuid&, const QPointF&, bool) {}

} // namespace pondril
