// The write path of node materials: notes, pasted screenshots and attachment files.
#include "editor/App.hpp"

#include "export/Backup.hpp"
#include "materials/AttachmentFiles.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "platform/Services.hpp"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace pondril {

namespace fs = std::filesystem;

namespace {

// Any image the pasteboard holds: the platform's own image, else the first readable
// "image/…" entry.
QImage pasteboardImage(const QMimeData* data) {
    // Null mime data gives a null image, which callers read as no image.
    if (!data)
        return {};
    if (data->hasImage()) {
        QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    // Formats are tried in the order the mime data lists them. One that fails to decode is
    // skipped.
    for (const QString& format : data->formats())
        if (format.startsWith("image/")) {
            QImage image = QImage::fromData(data->data(format));
            if (!image.isNull())
                return image;
        }
    return {};
}

// The batch is moved into the closure, so the change can be applied after the caller's vector is
// gone. It creates the attachment list when the node has none and appends in batch order.
std::function<void(Thought&)> appending(std::vector<Attachment> batch) {
    return [batch = std::move(batch)](Thought& node) {
        if (!node.attachments)
            node.attachments.emplace();
        node.attachments->insert(node.attachments->end(), batch.begin(), batch.end());
    };
}

QString joined(const std::vector<std::string>& lines) {
    QStringList texts;
    for (const std::string& line : lines)
        texts << QString::fromStdString(line);
    return texts.join("\n");
}

// A single dialog filter: every image extension, plus pdf, docx and doc.
QString attachmentFilter() {
    QStringList patterns;
    for (const std::string& extension : imageExtensions())
        patterns << "*." + QString::fromStdString(extension);
    patterns << "*.pdf"
             << "*.docx"
             << "*.doc";
    return "图片、Word、PDF (" + patterns.join(' ') + ")";
}

} // namespace

void App::updateMaterials(const Uuid& id, const Uuid& recordID,
                          const std::function<void(Thought&)>& change) {
    // Nothing changes while a bin record is previewed.
    if (deletedPath)
        return;
    // For the open record, checkpoint takes an undo snapshot before the live roots change. Any
    // other record is found in records by id and gets a new updated time. An unknown recordID
    // changes nothing, but save still runs.
    if (recordID == active) {
        checkpoint();
        mutate(roots, id, change);
    } else {
        // The undo stacks belong to the open record: a change elsewhere takes no snapshot.
        auto record = std::find_if(records.begin(), records.end(),
                                   [&](const Record& r) { return r.id == recordID; });
        if (record != records.end()) {
            mutate(record->roots, id, change);
            record->updated = Date::now();
        }
    }
    save();
}

bool App::pasteScreenshot(const Uuid& id, const Uuid& recordID) {
    // Returns false only when there is nothing to paste: a preview, no image, or a failed PNG
    // encoding. Once an image exists it returns true even if writing fails, so
    // pasteAttachmentImage does not add its no-image alert to the error alert.
    if (deletedPath)
        return false;
    QImage image = pasteboardImage(services.pasteboard());
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return false;

    // The display name is fixed. The stored filename is a fresh UUID plus ".png", the form
    // isStoredAttachmentName accepts.
    Attachment attachment{Uuid::random(), "截图.png", Uuid::random().toString() + ".png", true};
    try {
        createFolders(assets());
        // The file is written before the node names it, so a failed write leaves the node
        // unchanged.
        writeFileAtomically(
            assets() / attachment.filename,
            std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    } catch (const Error& error) {
        AlertRequest alert;
        alert.message = "截图保存失败";
        alert.informativeText = QString::fromStdString(error.displayText());
        services.alert(window, alert);
        return true;
    }
    updateMaterials(id, recordID, appending({attachment}));
    refreshMaterialsFiles();
    return true;
}

std::optional<Thought> App::materialsNode(const Uuid& id, const Uuid& recordID) const {
    // The open record's node is read from the live roots, any other from that record's stored
    // roots. The result is nullopt when the record or node is missing.
    if (recordID == active)
        return thought(id, roots);
    auto record = std::find_if(records.begin(), records.end(),
                               [&](const Record& r) { return r.id == recordID; });
    return record != records.end() ? thought(id, record->roots) : std::nullopt;
}

void App::storeNote(const Uuid& id, const Uuid& recordID, const QString& text) {
    std::string note = text.toStdString();
    // The editor reports every step of an input method's composition, whose text is not in
    // the note until committed: only a note other than the stored one is a change, with its
    // undo step and save. An empty editor leaves an absent note absent.
    if (std::optional<Thought> node = materialsNode(id, recordID))
        if (node->note.value_or(std::string()) == note)
            return;
    // Capturing the note by reference is enough, because updateMaterials applies the change before
    // it returns.
    updateMaterials(id, recordID, [&note](Thought& node) { node.note = note; });
}

void App::pasteAttachmentImage(const Uuid& id, const Uuid& recordID) {
    if (pasteScreenshot(id, recordID))
        return;
    AlertRequest alert;
    alert.message = "剪贴板中没有图片";
    services.alert(window, alert);
}

bool App::importAttachments(const Uuid& id, const Uuid& recordID, std::function<void()> finished) {
    // Returns false when the dialog is cancelled and true once the copy starts. The outcome
    // arrives later, through `finished`.
    OpenPanelRequest request;
    request.multiple = true;
    request.nameFilters = {attachmentFilter()};
    const QStringList chosen = services.openPanel(window, request);
    if (chosen.isEmpty())
        return false;
    std::vector<fs::path> files;
    // encodeName gives the path in the file system's byte encoding.
    for (const QString& file : chosen)
        files.emplace_back(QFile::encodeName(file).toStdString());

    // The copy touches only the file system and its own lists; the result comes back to the
    // main thread by value, where App is looked at again.
    QPointer<App> self(this);
    (void)QtConcurrent::run([files = std::move(files), folder = assets(), id, recordID, self,
                             finished = std::move(finished), stop = copiesStop()]() mutable {
        // Runs on a pool thread. The result is held in a shared pointer so the queued lambda can
        // carry it without copying the lists.
        auto copy = std::make_shared<AttachmentCopy>(copyAttachments(files, folder, stop));
        // Queued to qApp, so the materials update, `finished` and the alert run on the main
        // thread. self is checked there because App may be gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [copy, id, recordID, self = std::move(self), finished = std::move(finished)] {
                if (self && !copy->batch.empty())
                    self->updateMaterials(id, recordID, appending(copy->batch));
                // `finished` runs even when App is gone or nothing was copied, so the caller can
                // always reset its controls.
                if (finished)
                    finished();
                if (self && !copy->failures.empty()) {
                    AlertRequest alert;
                    alert.message = "部分附件未保存";
                    alert.informativeText = joined(copy->failures);
                    self->services.alert(self->window, alert);
                }
            },
            Qt::QueuedConnection);
    });
    return true;
}

void App::openAttachment(const Thought& node, int index) {
    // An index outside the list is ignored.
    if (!node.attachments || index < 0 ||
        static_cast<std::size_t>(index) >= node.attachments->size())
        return;
    bool opened = false;
    try {
        // A stored name is never allowed to reach a file outside the attachments folder.
        fs::path file = safeAttachment((*node.attachments)[index].filename, assets());
        // A rejected name and a failed open both lead to the same alert below.
        opened = services.openFile(QFile::decodeName(file.c_str()));
    } catch (const Error&) {
        opened = false;
    }
    if (opened)
        return;
    AlertRequest alert;
    alert.message = "无法打开附件";
    alert.informativeText = "请确认已安装支持该文件的应用。";
    services.alert(window, alert);
}

void App::removeAttachment(const Thought& node, const Uuid& recordID, int index) {
    if (!node.attachments || index < 0 ||
        static_cast<std::size_t>(index) >= node.attachments->size())
        return;
    // The change matches by id, not index, because `node` is a copy whose positions may differ
    // from the stored node's.
    const Uuid removed = (*node.attachments)[index].id;
    updateMaterials(node.id, recordID, [removed](Thought& target) {
        if (target.attachments)
            std::erase_if(*target.attachments,
                          [&](const Attachment& a) { return a.id == removed; });
    });
}

} // namespace pondril
