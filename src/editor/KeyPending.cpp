// Keyboard steps of the launch and the node fields' text delegate, not built yet.
#include "editor/App.hpp"

namespace pondril {

void App::installKeyMonitors() {}
void App::controlTextDidBeginEditing(NodeField&) {}
void App::controlTextDidChange(NodeField&) {}
bool App::controlTextViewDoCommand(NodeField&, EditorCommand) {
    return false;
}

} // namespace pondril
