// Editor steps of the launch whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::render() {}
void App::highlight() {}
void App::focus() {}
void App::fitMap() {}

} // namespace pondril
