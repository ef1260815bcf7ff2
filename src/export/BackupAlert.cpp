// The one alert that reports failed backups, imports and the other record and file commands.
#include "editor/App.hpp"

#include "model/Error.hpp"
#include "platform/Services.hpp"

#include <QMainWindow>

namespace pondril {

void App::backupError(const Error& error) {
    AlertRequest request;
    request.message = QStringLiteral("备份或导入未完成");
    // The error's own description, or the generic text naming its domain and code.
    request.informativeText = QString::fromStdString(error.displayText());
    services.alert(window, request);
}

} // namespace pondril
