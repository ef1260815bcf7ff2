// The two backup commands of the share menu: a full backup written in the background, and
// the import that adds a backup's records as copies in front of the library.
#include "editor/App.hpp"

#include "export/Backup.hpp"
#include "export/Failure.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"
#include "platform/Services.hpp"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace pondril {

namespace fs = std::filesystem;

namespace {

const QString backupRunning = QStringLiteral("正在生成完整备份…");

void endFieldEditing() {
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
}

} // namespace

void App::backupLibrary() {
    endFieldEditing();
    save();

    SavePanelRequest request;
    request.title = "完整备份全部记录";
    request.message = "备份包含思维图、备注、图片和文档附件。生成的备份文件夹请整体保存。";
    request.proposedName = QString::fromStdString(proposedBackupName(Date::now()));
    request.defaultSuffix = "pondrilbackup";
    std::optional<QString> chosen = services.savePanel(window, request);
    if (!chosen || chosen->isEmpty())
        return;

    // The job gets values only; later edits are not in this backup.
    Library library{records, active};
    fs::path attachments = assets();
    fs::path destination = chosen->toStdString();
    status->setText(backupRunning);

    QPointer<App> self(this);
    // The result goes back through the application object, which outlives every App; the
    // weak pointer is only read on the main thread. The end of the process stops the copy.
    (void)QtConcurrent::run(
        [library = std::move(library), attachments, destination, self, stop = copiesStop()] {
            std::optional<Error> failure;
            try {
                writeBackup(library, attachments, destination, stop);
            } catch (const CopyCancelled&) {
                return; // nothing is left of it, and nobody is waiting for the result
            } catch (const std::exception& error) {
                failure = failureOf(error);
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, failure] {
                    if (!self)
                        return;
                    if (failure) {
                        // No backup is being made any more.
                        if (self->status->text() == backupRunning)
                            self->showSaveState();
                        self->backupError(*failure);
                    } else
                        self->status->setText("完整备份已保存，包含备注与附件");
                },
                Qt::QueuedConnection);
        });
}

void App::importLibrary() {
    OpenPanelRequest request;
    request.title = "选择 .pondrilbackup 备份文件夹";
    request.message = "导入会添加独立副本，保留现有记录。";
    request.directories = true;
    QStringList chosen = services.openPanel(window, request);
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return;
    const fs::path backup = chosen.front().toStdString();

    endFieldEditing();
    // The safety copy and the merged library are written below: the save comes first.
    saveAndWait();

    try {
        const fs::path storage = libraryFile().parent_path();
        createFolders(storage);
        writeFileAtomically(storage / ("before-import-" + Uuid::random().toString() + ".json"),
                            encodeLibrary(records, active));

        // A signal stops the copy at once; the library then stays as it was, and the
        // termination handler runs next.
        std::vector<Record> merged = readBackup(backup, assets(), copiesStop());
        const std::size_t imported = merged.size();
        merged.insert(merged.end(), records.begin(), records.end());
        writeFileAtomically(libraryFile(), encodeLibrary(merged, active));

        // Only a written library changes the records in memory.
        records = std::move(merged);
        refreshDirectory();
        status->setText(QString("已导入 %1 份记录，原有内容保留").arg(imported));
    } catch (const CopyCancelled&) {
        // The process is ending: no alert may hold it up.
    } catch (const std::exception& error) {
        backupError(failureOf(error));
    }
}

} // namespace pondril
