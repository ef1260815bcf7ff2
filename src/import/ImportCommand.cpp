// The command behind the sidebar's "导入": outside map files turned into new records.
#include "editor/App.hpp"

#include "import/MapImport.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "platform/Services.hpp"

#include <QApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QLabel>
#include <QMainWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace pondril {

namespace fs = std::filesystem;

namespace {

// Clears the focus of the main window and of the map, so that no node field stays in editing.
void endEditing(App& app) {
    if (app.window)
        if (QWidget* focus = app.window->focusWidget())
            focus->clearFocus();
    app.canvas->setFocusItem(nullptr);
}

} // namespace

void App::importExternalMap() {
    OpenPanelRequest request;
    request.title = "导入飞书 / FreeMind / XMind 思维图";
    request.nameFilters = {"FreeMind / XMind 思维图 (*.mm *.xmind)"};
    const QStringList chosen = services.openPanel(window, request);
    if (chosen.isEmpty())
        return;
    endEditing(*this);
    save();
    status->setText("正在导入，保留原文件与备注…");

    // Two imports may run side by side; each merges when its own conversion is done.
    QPointer<App> self(this);
    (void)QtConcurrent::run([source = fs::path(QFile::encodeName(chosen.front()).toStdString()),
                             folder = assets(), self, stop = copiesStop()]() mutable {
        std::shared_ptr<MapImportResult> result;
        std::shared_ptr<Error> failure;
        try {
            result = std::make_shared<MapImportResult>(
                importMapFile(source, folder, maxImportInflatedBytes, stop));
        } catch (const CopyCancelled&) {
            return; // the program is ending: nothing was merged, and nothing is to be said
        } catch (const Error& error) {
            failure = std::make_shared<Error>(error);
        } catch (const std::exception& error) {
            failure = std::make_shared<Error>("pondril", 0, error.what());
        }
        QMetaObject::invokeMethod(
            qApp,
            [self = std::move(self), result, failure] {
                if (!self)
                    return;
                if (result)
                    self->mergeImportedMaps(std::move(*result));
                else
                    self->backupError(*failure);
            },
            Qt::QueuedConnection);
    });
}

void App::mergeImportedMaps(MapImportResult result) {
    endEditing(*this);
    // The merged library is written below: the save asked for now must not land after it.
    saveAndWait();
    leaveDeletedView();

    std::vector<Record> merged = std::move(result.records);
    const std::size_t imported = merged.size();
    if (imported == 0)
        return; // a conversion always makes at least one record
    merged.insert(merged.end(), records.begin(), records.end());
    const Uuid first = merged.front().id;
    // The file first: memory changes only once the new library is stored.
    try {
        writeFileAtomically(libraryFile(), encodeLibrary(merged, first));
    } catch (const Error& error) {
        backupError(error);
        return;
    }
    records = std::move(merged);
    active = first;
    roots = records.front().roots;
    selected = roots.empty() ? std::nullopt : std::optional<Uuid>(roots.front().id);
    history.clear();
    future.clear();
    showingDeleted = false;
    selectedDay.reset();

    refreshDirectory();
    render();
    fitMap();
    // The file holds the library as it is now, the imported record open.
    showSavedText();

    QStringList warnings;
    for (std::size_t i = 0; i < result.warnings.size() && i < 12; ++i)
        warnings << QString::fromStdString(result.warnings[i]);
    AlertRequest alert;
    alert.message = QString("已导入 %1 份思维图").arg(imported);
    alert.informativeText = QString("节点：%1 · 备注：%2\n原文件已保留在根节点资料中。\n\n")
                                .arg(result.nodes)
                                .arg(result.notes) +
                            warnings.join("\n");
    services.alert(window, alert);
}

} // namespace pondril
