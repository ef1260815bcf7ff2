// Canvas steps of dictation whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::setFieldText(const Uuid&, const std::string&) {}

} // namespace pondril
