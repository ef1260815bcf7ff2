// The last save, on the way out: the program never ends silently with edits that are not in
// library.json.
#include "editor/App.hpp"

#include "model/NestingLimit.hpp"
#include "platform/Services.hpp"

#include <QMainWindow>

namespace pondril {

namespace {

bool fellShort(const App::AskedSave& save) {
    return save.failure || save.heldBack;
}

} // namespace

void App::saveBeforeQuitting() {
    saveAndWait();
    if (!fellShort(lastSave))
        return;
    // Once more: a disk that was full or busy a moment ago may take it now.
    saveAndWait();
    if (!fellShort(lastSave))
        return;

    AlertRequest alert;
    alert.message = "有改动没能保存";
    if (lastSave.failure) {
        alert.informativeText =
            QString::fromStdString(*lastSave.failure) + "\n上次保存成功之后的改动都没有存下。";
    } else {
        alert.informativeText =
            QString::fromStdString(nestingError(*lastSave.heldBack).displayText()) +
            "\n这份思维图停在上次能保存时的样子，之后的改动没有存下；其他记录都已保存。";
    }
    alert.critical = true;
    // The window may already be closed: the alert then stands on its own.
    services.alert(window && window->isVisible() ? window.data() : nullptr, alert);
}

} // namespace pondril
