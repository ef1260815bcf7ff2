#include "platform/Services.hpp"

#include "platform/AlertDialog.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace pondril {

AlertResponse QtServices::alert(QWidget* parent, const AlertRequest& request) {
    AlertDialog alert(parent, request);
    return alert.run();
}

namespace {

// QFileDialog has no place for a message: a panel that carries one is the non-native dialog
// with the message as a label under its controls.
std::optional<QStringList> runWithMessage(QFileDialog& dialog, const QString& message) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* label = new QLabel(message, &dialog);
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles();
}

} // namespace

QStringList QtServices::openPanel(QWidget* parent, const OpenPanelRequest& request) {
    if (!request.message.isEmpty()) {
        QFileDialog dialog(parent, request.title, QString(), request.nameFilters.join(";;"));
        dialog.setFileMode(request.directories ? QFileDialog::Directory
                           : request.multiple  ? QFileDialog::ExistingFiles
                                               : QFileDialog::ExistingFile);
        if (request.directories)
            dialog.setOption(QFileDialog::ShowDirsOnly);
        QStringList chosen = runWithMessage(dialog, request.message).value_or(QStringList{});
        if (!request.multiple && chosen.size() > 1)
            chosen = chosen.mid(0, 1);
        return chosen;
    }
    if (request.directories) {
        QString dir = QFileDialog::getExistingDirectory(parent, request.title);
        return dir.isEmpty() ? QStringList{} : QStringList{dir};
    }
    QString filter = request.nameFilters.join(";;");
    if (request.multiple)
        return QFileDialog::getOpenFileNames(parent, request.title, QString(), filter);
    QString file = QFileDialog::getOpenFileName(parent, request.title, QString(), filter);
    return file.isEmpty() ? QStringList{} : QStringList{file};
}

std::optional<QString> QtServices::savePanel(QWidget* parent, const SavePanelRequest& request) {
    if (!request.message.isEmpty()) {
        QFileDialog dialog(parent, request.title, QString(), request.nameFilters.join(";;"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(request.proposedName);
        if (auto chosen = runWithMessage(dialog, request.message))
            return chosen->front();
        return std::nullopt;
    }
    QString file = QFileDialog::getSaveFileName(parent, request.title, request.proposedName,
                                                request.nameFilters.join(";;"));
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

const QMimeData* QtServices::pasteboard() {
    return QGuiApplication::clipboard()->mimeData();
}

void QtServices::writePasteboard(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
}

QVariant QtServices::defaultValue(const QString& key) {
    return QSettings().value(key);
}

void QtServices::setDefaultValue(const QString& key, const QVariant& value) {
    QSettings().setValue(key, value);
}

bool QtServices::openFile(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtServices::terminate() {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace pondril
