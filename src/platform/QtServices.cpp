/*
 * Implements the services of the running program with Qt. Alerts go through AlertDialog, and both
 * file panels share one helper that builds, runs and deletes a QFileDialog. The pasteboard,
 * settings, file opening, quitting and input-method calls forward directly to the matching Qt
 * class.
 */
#include "platform/Services.hpp"

#include "platform/AlertDialog.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <functional>

namespace pondril {

AlertResponse QtServices::alert(QWidget* parent, const AlertRequest& request) {
    AlertDialog alert(parent, request);
    return alert.run();
}

namespace {

// QFileDialog has no place for a message: a panel that carries one is the non-native dialog
// with the message as a label under its controls.
void addMessage(QFileDialog& dialog, const QString& message) {
    // This option is set even when the layout turns out not to be a grid, in which case no message
    // is added.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* label = new QLabel(message, &dialog);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // Appends a new row below the existing rows and spans every column.
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

// Runs the panel modally and gives its chosen files; nothing when it was cancelled, or when
// its parent went away while it was open (and took the panel with it).
std::optional<QStringList> run(QWidget* parent, const QString& title, const QStringList& filters,
                               const QString& message,
                               const std::function<void(QFileDialog&)>& setUp) {
    // The QPointer becomes null if the parent deletes the dialog during exec. The filters are
    // joined with the ";;" separator that QFileDialog takes.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, QString(), filters.join(";;"));
    setUp(*dialog);
    if (!message.isEmpty())
        addMessage(*dialog, message);
    const int result = dialog->exec();
    if (!dialog)
        return std::nullopt;
    std::optional<QStringList> chosen;
    // An accepted dialog with no selected file is treated the same as a cancelled one.
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles();
    // The dialog has a parent, so without this delete it would stay alive until that parent goes.
    delete dialog.data();
    return chosen;
}

} // namespace

QStringList QtServices::openPanel(QWidget* parent, const OpenPanelRequest& request) {
    QStringList chosen =
        run(parent, request.title, request.nameFilters, request.message, [&](QFileDialog& dialog) {
            // Directories takes precedence over multiple. For example, directories and multiple
            // both true gives Directory mode.
            dialog.setFileMode(request.directories ? QFileDialog::Directory
                               : request.multiple  ? QFileDialog::ExistingFiles
                                                   : QFileDialog::ExistingFile);
            if (request.directories)
                dialog.setOption(QFileDialog::ShowDirsOnly);
        }).value_or(QStringList{});
    // When a single file was asked for, only the first file is kept, even if the dialog returned
    // several.
    if (!request.multiple && chosen.size() > 1)
        chosen = chosen.mid(0, 1);
    return chosen;
}

std::optional<QString> QtServices::savePanel(QWidget* parent, const SavePanelRequest& request) {
    std::optional<QStringList> chosen =
        run(parent, request.title, request.nameFilters, request.message, [&](QFileDialog& dialog) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // The dialog adds the suffix before it asks about replacing an existing file.
            dialog.setDefaultSuffix(request.defaultSuffix);
            dialog.selectFile(request.proposedName);
        });
    if (!chosen)
        return std::nullopt;
    // The helper never yields an empty list, so front() always has an element.
    return chosen->front();
}

const QMimeData* QtServices::pasteboard() {
    return QGuiApplication::clipboard()->mimeData();
}

void QtServices::writePasteboard(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
}

QVariant QtServices::defaultValue(const QString& key) {
    // A default-constructed QSettings uses the application's organization and name. A key that was
    // never set gives an invalid QVariant.
    return QSettings().value(key);
}

void QtServices::setDefaultValue(const QString& key, const QVariant& value) {
    QSettings().setValue(key, value);
}

bool QtServices::openFile(const QString& path) {
    // Returns false when no application could open the URL.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtServices::terminate() {
    // The zero-delay timer lets the current event finish before quit reaches the event loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void QtServices::commitComposition() {
    QGuiApplication::inputMethod()->commit();
}

void QtServices::resetComposition() {
    QGuiApplication::inputMethod()->reset();
}

} // namespace pondril
