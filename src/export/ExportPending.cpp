// Export and backup steps whose behaviour is not built yet.
#include "editor/App.hpp"

namespace pondril {} // namespace pondril
