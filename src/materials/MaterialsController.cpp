/*
 * A panel for one node's materials: its note and its attachment files. loadView builds the widgets
 * once, fills the note editor and calls refreshFiles. refreshFiles re-reads the node through
 * App::materialsNode and rebuilds every attachment row. Each edit goes through App: the note
 * through storeNote on every text change, files through importAttachments, pasteAttachmentImage
 * and removeAttachment. The panel then shows the result by refreshing. The handlers return early
 * without app, node or recordID. While App previews a bin record, the editor is read-only and the
 * buttons that change files are disabled.
 */
#include "materials/MaterialsController.hpp"

#include "editor/App.hpp"
#include "editor/Appearance.hpp"
#include "editor/FlippedView.hpp"
#include "export/Backup.hpp"
#include "materials/NoteEditor.hpp"
#include "model/Error.hpp"
#include "platform/PlainText.hpp"
#include "platform/Popover.hpp"
#include "platform/Services.hpp"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>

namespace pondril {

namespace {

// Black at 26% opacity, for the faintest hint text.
QColor tertiaryLabelColor() {
    return QColor::fromRgbF(0, 0, 0, 0.26f);
}

// A symbol picture of our resources, drawn in `tint`.
QIcon symbolIcon(const QString& name, const QColor& tint, int side = 16) {
    // A missing resource gives a null icon.
    QFile file(":/icons/" + name + ".svg");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The resource is recoloured by replacing the literal "#000" with the tint's RGB. The hex form
    // drops alpha, so alpha is applied below as painter opacity.
    svg.replace("#000", tint.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // Drawn at twice `side` and marked with device pixel ratio 2, so the icon shows at `side`
    // points with double detail.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(tint.alphaF());
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// Expands horizontally, pushing the widgets after it in a row to the right.
QWidget* spacer() {
    auto* view = new QWidget;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return view;
}

// Lays out the views left to right with no margins. The layout reparents them into the returned
// row.
QWidget* stack(std::initializer_list<QWidget*> views, int spacing) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views)
        layout->addWidget(view);
    return row;
}

void borderless(QPushButton* button, const QColor& tint, const QString& extra = {}) {
    button->setFlat(true);
    button->setStyleSheet(buttonStyle(tint, Qt::transparent, 0, "padding: 0; " + extra));
}

} // namespace

MaterialsController::MaterialsController(QWidget* parent)
    : QWidget(parent), editor(new NoteEditor), files(new FlippedView),
      importButton(new QPushButton("添加图片 / Word / PDF")) {}

bool MaterialsController::previewing() const {
    // False when no app is set.
    return app && app->deletedPath.has_value();
}

QLabel* MaterialsController::label(const QString& text, int size, QFont::Weight weight) {
    auto* view = new QLabel;
    view->setTextFormat(Qt::PlainText); // the node's line is the user's own text
    view->setText(text);
    view->setFont(systemFont(size, weight));
    return view;
}

void MaterialsController::styleButton(QPushButton* button, const QString& symbol, bool primary) {
    button->setFont(systemFont(12, QFont::Medium));
    // A primary button has a white symbol on solid accent. Any other has an accent symbol on
    // accent at 7% opacity.
    const QColor tint = primary ? QColor(Qt::white) : accent;
    QColor background = accent;
    if (!primary)
        background.setAlphaF(0.07f);
    button->setIcon(symbolIcon(symbol, tint));
    button->setAccessibleDescription(button->text());
    button->setLayoutDirection(Qt::LeftToRight); // the image leads the title
    button->setStyleSheet(buttonStyle(tint, background, 8));
    button->setFixedHeight(32);
}

void MaterialsController::loadView() {
    // The guard keeps a second call from building a second set of widgets.
    if (viewLoaded_)
        return;
    viewLoaded_ = true;
    resize(420, 480);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.975f, 0.98f, 0.975f, 1.0f));
    setPalette(palette);

    // Header: symbol, title, close button.
    auto* symbol = new QLabel;
    symbol->setPixmap(symbolIcon("square.stack.3d.up", accent, 22).pixmap(22, 22));
    symbol->setFixedWidth(22);
    QLabel* title = label("节点资料", 17, QFont::DemiBold);
    auto* close = new QPushButton;
    close->setObjectName("close");
    close->setIcon(symbolIcon("xmark", secondaryLabelColor()));
    close->setAccessibleDescription("收起资料");
    close->setToolTip("收起资料");
    close->setFixedWidth(26);
    borderless(close, secondaryLabelColor());
    connect(close, &QPushButton::clicked, this, [this] { closePanel(); });
    QWidget* header = stack({symbol, title, spacer(), close}, 9);

    // The node's text, as it was when the panel opened.
    const QString text = QString::fromStdString(node ? node->text : std::string());
    // An empty node text shows a placeholder line instead.
    QLabel* nodeLine = label(text.isEmpty() ? "一个还在生长的念头" : text, 12);
    nodeLine->setObjectName("nodeLine");
    nodeLine->setStyleSheet("color: " + cssColor(secondaryLabelColor()));
    nodeLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nodeLine->setWordWrap(false);
    // Elided to 380 points, the panel's 420 width less its 20-point side margins, so long text
    // ends in an ellipsis instead of widening the panel.
    nodeLine->setText(nodeLine->fontMetrics().elidedText(nodeLine->text(), Qt::ElideRight, 380));

    QLabel* noteTitle = label("备注", 11, QFont::Medium);
    noteTitle->setStyleSheet("color: " + cssColor(secondaryLabelColor()));
    QLabel* autosave = label("自动保存", 10);
    autosave->setStyleSheet("color: " + cssColor(accent));
    QWidget* noteHeader = stack({noteTitle, spacer(), autosave}, 6);

    // The note box: a white rounded frame around the editor.
    editor->setParent(this);
    editor->setObjectName("noteBox");
    // Read-only is decided once, when the view is built.
    editor->setReadOnly(previewing());
    editor->setFont(systemFont(14));
    editor->setFrameShape(QFrame::NoFrame);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->document()->setDocumentMargin(0);
    editor->setStyleSheet(
        "QPlainTextEdit#noteBox { background: white; color: " + cssColor(labelColor()) +
        "; border: 1px solid " + cssColor(calibratedWhite(0.9f)) + "; border-radius: 12px; }");
    editor->setTextInset(12, 14);
    editor->setFixedHeight(165);
    editor->setPlainText(QString::fromStdString(node && node->note ? *node->note : std::string()));
    QPointer<MaterialsController> weak(this);
    // The weak pointer keeps the editor's callbacks from reaching a destroyed panel. imagePaste
    // returns false when the panel lacks app, node or record.
    editor->imagePaste = [weak] {
        if (!weak || !weak->app || !weak->node || !weak->recordID)
            return false;
        return weak->app->pasteScreenshot(weak->node->id, *weak->recordID);
    };
    editor->pasteboard = [weak]() -> const QMimeData* {
        return weak && weak->app ? weak->app->services.pasteboard() : nullptr;
    };
    // Connected only after the editor is filled, so loading the note does not call storeNote.
    connect(editor, &QPlainTextEdit::textChanged, this, [this] { textDidChange(); });

    // Attachment header: title, import and paste buttons.
    QLabel* filesTitle = label("附件", 11, QFont::Medium);
    filesTitle->setStyleSheet("color: " + cssColor(secondaryLabelColor()));
    // Replaces the label set in the constructor.
    importButton->setText("添加文件");
    styleButton(importButton, "plus", true);
    importButton->setFixedWidth(110);
    importButton->setToolTip("图片、Word、PDF");
    connect(importButton, &QPushButton::clicked, this, [this] { importFiles(); });
    auto* pasteButton = new QPushButton("粘贴截图");
    pasteButton->setObjectName("pasteButton");
    styleButton(pasteButton, "clipboard");
    pasteButton->setFixedWidth(110);
    connect(pasteButton, &QPushButton::clicked, this, [this] { pasteImage(); });
    QWidget* filesHeader = stack({filesTitle, spacer(), importButton, pasteButton}, 8);

    auto* list = new QScrollArea;
    list->setObjectName("fileList");
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The file list keeps the size refreshFiles gives it, and the scroll area scrolls over it.
    list->setWidgetResizable(false);
    list->setWidget(files);
    list->viewport()->setAutoFillBackground(false);
    files->setAutoFillBackground(false);

    QLabel* hint = label("Ctrl+V 随手粘贴 · 资料只保存在本机", 10);
    hint->setStyleSheet("color: " + cssColor(tertiaryLabelColor()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addSpacing(7);
    layout->addWidget(nodeLine);
    layout->addSpacing(20);
    layout->addWidget(noteHeader);
    layout->addSpacing(8);
    layout->addWidget(editor);
    layout->addSpacing(18);
    layout->addWidget(filesHeader);
    layout->addSpacing(10);
    // Stretch 1 gives the file list all the spare height.
    layout->addWidget(list, 1);
    layout->addSpacing(12);
    layout->addWidget(hint, 0, Qt::AlignLeft);

    importButton->setEnabled(!previewing());
    pasteButton->setEnabled(!previewing());
    refreshFiles();
}

void MaterialsController::refreshFiles() {
    // Nothing happens before loadView, or without app, record and node.
    if (!viewLoaded_ || !app || !recordID || !node)
        return;
    std::optional<Thought> found = app->materialsNode(node->id, *recordID);
    if (!found)
        return; // deleted meanwhile: the old rows stay
    // Taking the fresh copy makes the rows, and the indexes later handlers use, match the stored
    // node.
    node = std::move(found);

    // Every row widget is deleted and rebuilt from scratch.
    for (QWidget* child : files->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // Each image adds a 105-point preview and a 5-point gap (110). Each attachment adds a 28-point
    // row and a 10-point gap (38). Example: one image and one PDF give y = 110 + 38 + 38 = 186.
    int y = 0;
    const int count = node->attachments ? static_cast<int>(node->attachments->size()) : 0;
    for (int index = 0; index < count; ++index) {
        const Attachment& attachment = (*node->attachments)[index];
        if (attachment.image) {
            auto* preview = new QLabel(files);
            preview->setObjectName("preview");
            preview->setGeometry(0, y, 374, 105);
            preview->setAlignment(Qt::AlignCenter);
            QPixmap picture;
            // A name safeAttachment rejects, or a file that fails to load, leaves an empty preview
            // of the same size.
            try {
                // Only a file inside the attachments folder is ever read.
                std::filesystem::path file = safeAttachment(attachment.filename, app->assets());
                picture.load(QFile::decodeName(file.c_str()));
            } catch (const Error&) {
            }
            if (!picture.isNull())
                preview->setPixmap(
                    picture.scaled(374, 105, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            preview->show();
            y += 110;
        }
        auto* name = new QPushButton(files);
        name->setObjectName("name");
        // tag holds the row's index, and the name property the full, unelided name.
        name->setProperty("tag", index);
        name->setProperty("name", QString::fromStdString(attachment.name));
        name->setIcon(symbolIcon(attachment.image ? "photo" : "doc.text", accent));
        name->setFont(systemFont(12, QFont::Medium));
        borderless(name, accent, "text-align: left;");
        name->setGeometry(0, y, 310, 28);
        name->setText(plainTitle(name->fontMetrics().elidedText(
            QString::fromStdString(attachment.name), Qt::ElideMiddle, 310 - 26)));
        name->setToolTip("点击用系统应用打开");
        // The index is captured, so rows must be rebuilt whenever the list changes. removeFile and
        // the import callback both call refreshFiles.
        connect(name, &QPushButton::clicked, this, [this, index] { openFile(index); });
        name->show();

        auto* remove = new QPushButton("×", files);
        remove->setObjectName("remove");
        remove->setProperty("tag", index);
        borderless(remove, tertiaryLabelColor());
        remove->setGeometry(316, y, 55, 28);
        remove->setToolTip("移除附件");
        // Removing is disabled in a preview. Opening is not.
        remove->setEnabled(!previewing());
        connect(remove, &QPushButton::clicked, this, [this, index] { removeFile(index); });
        remove->show();
        y += 38;
    }
    // y still 0 means no attachments: two centred hint lines are shown, and the list is 80 points
    // high.
    if (y == 0) {
        QLabel* first = label("给这个念头，留一点参考。", 12, QFont::Medium);
        first->setParent(files);
        first->setObjectName("emptyHint");
        first->setStyleSheet("color: " + cssColor(secondaryLabelColor()));
        first->setAlignment(Qt::AlignCenter);
        first->setGeometry(0, 22, 374, 20);
        first->show();
        QLabel* second = label("图片 · Word · PDF", 11);
        second->setParent(files);
        second->setObjectName("emptyHint");
        second->setStyleSheet("color: " + cssColor(tertiaryLabelColor()));
        second->setAlignment(Qt::AlignCenter);
        second->setGeometry(0, 47, 374, 18);
        second->show();
        y = 80;
    }
    // The height is never less than 40.
    files->resize(380, std::max(y, 40));
}

void MaterialsController::textDidChange() {
    // Every text change is passed on. storeNote drops those equal to the stored note.
    if (!app || !node || !recordID)
        return;
    app->storeNote(node->id, *recordID, editor->toPlainText());
}

void MaterialsController::importFiles() {
    if (!app || !node || !recordID)
        return;
    QPointer<MaterialsController> weak(this);
    // The callback checks the weak pointer, because the panel may close before the copy finishes.
    const bool started = app->importAttachments(node->id, *recordID, [weak] {
        if (!weak)
            return;
        weak->importButton->setEnabled(true);
        weak->importButton->setText("添加文件");
        weak->refreshFiles();
    });
    // A cancelled dialog leaves the button as it was.
    if (!started)
        return;
    // The copy reports back through the event loop, so this always comes first.
    importButton->setEnabled(false);
    importButton->setText("导入中…");
}

void MaterialsController::openFile(int tag) {
    if (!app || !node)
        return;
    app->openAttachment(*node, tag);
}

void MaterialsController::removeFile(int tag) {
    // Bounds are checked against the panel's copy of the node. refreshFiles then rebuilds the rows
    // from the stored node.
    if (!node || !node->attachments || tag < 0 ||
        static_cast<std::size_t>(tag) >= node->attachments->size())
        return;
    if (app && recordID)
        app->removeAttachment(*node, *recordID, tag);
    refreshFiles();
}

void MaterialsController::closePanel() {
    // Without an app there is no popover to close.
    if (!app)
        return;
    if (app->materialsPopover)
        app->materialsPopover->closePopover();
    app->render(); // the node's materials button shows the new counts
}

void MaterialsController::pasteImage() {
    // pasteAttachmentImage shows its own alert when the pasteboard has no image.
    if (!app || !node || !recordID)
        return;
    app->pasteAttachmentImage(node->id, *recordID);
}

} // namespace pondril
