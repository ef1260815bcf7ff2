// The share menu of the top bar: the map or its selected branches as a picture, the Markdown
// outline, and the two backup commands.
#include "editor/App.hpp"

#include "export/ExportImage.hpp"
#include "export/Failure.hpp"
#include "export/Outline.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "platform/PopupMenu.hpp"
#include "platform/Services.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QStyle>

#include <algorithm>

namespace pondril {

namespace {

// Icons of the same meaning as the menu's symbols: the desktop theme's, else the style's own.
QIcon symbolIcon(const QString& symbol) {
    // Maps a menu symbol name to a desktop theme icon name and a style pixmap used when the theme
    // has none.
    struct Pick {
        const char* symbol;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const Pick picks[] = {
        {"photo", "image-x-generic", QStyle::SP_FileIcon},
        {"doc.on.clipboard", "edit-copy", QStyle::SP_FileLinkIcon},
        {"doc.text", "text-x-generic", QStyle::SP_FileDialogDetailedView},
        {"archivebox", "package-x-generic", QStyle::SP_DriveHDIcon},
        {"square.and.arrow.down", "document-import", QStyle::SP_ArrowDown},
    };
    // A linear search; a symbol not in the table gets an empty icon.
    for (const Pick& pick : picks)
        if (symbol == QLatin1String(pick.symbol))
            return QIcon::fromTheme(pick.theme, QApplication::style()->standardIcon(pick.fallback));
    return {};
}

// Ending field editing: the focused widget gives up the keyboard.
void endFieldEditing() {
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
}

// Appends the outermost nodes of `list` named in `ids`, each whole, in pre-order.
void collectSelected(const Forest& list, const std::set<Uuid>& ids, Forest& out) {
    // Once a node is selected, its subtree is taken whole and not searched further, so a selected
    // node inside a selected branch is never exported twice.
    for (const Thought& node : list) {
        if (ids.count(node.id))
            out.push_back(node);
        else
            collectSelected(node.children, ids, out);
    }
}

} // namespace

// The menu is built anew on each opening, so the branch submenu's enabled state reflects the
// selection of that moment.
QMenu* App::makeShareMenu() {
    auto* menu = new QMenu;
    menu->setToolTipsVisible(true);
    // Each action calls the given App member function when chosen; `this` is captured, so the call
    // goes to this App.
    auto command = [this](QMenu* into, const QString& title, void (App::*run)(),
                          const QString& symbol, const QString& tip) {
        QAction* action = into->addAction(symbolIcon(symbol), title);
        action->setToolTip(tip);
        onChosen(action, this, [this, run] { (this->*run)(); });
    };

    command(menu, "保存为图片…", &App::saveWholeImage, "photo",
            "将当前整张思维图保存为高清 PNG，便于发送或插入文档。");
    command(menu, "复制为图片", &App::copyWholeImage, "doc.on.clipboard",
            "复制当前整张图，可直接粘贴到聊天或文档。");
    QMenu* branch = menu->addMenu("仅分享选中分支");
    branch->setToolTipsVisible(true);
    // With nothing selected, the branch submenu cannot be opened, though exportImage also handles
    // an empty result on its own.
    branch->menuAction()->setEnabled(!selectedIDs.empty());
    command(branch, "保存为图片…", &App::saveBranchImage, "photo",
            "只保存选中节点及其展开的子分支。");
    command(branch, "复制为图片", &App::copyBranchImage, "doc.on.clipboard", "只复制选中分支。");
    menu->addSeparator();
    command(menu, "导出文字大纲（Markdown）…", &App::exportText, "doc.text",
            "导出当前思维图的节点文字和层级，可继续编辑；不包含备注或附件。");
    menu->addSeparator();
    QMenu* backup = menu->addMenu(symbolIcon("archivebox"), "备份与导入");
    backup->setToolTipsVisible(true);
    command(backup, "备份全部记录与附件…", &App::backupLibrary, "archivebox",
            "保存全部现有思维图、备注和附件，用于备份或迁移。");
    command(backup, "从备份导入…", &App::importLibrary, "square.and.arrow.down",
            "添加备份中的记录副本，保留当前已有记录。");
    return menu;
}

// The focused field gives up the keyboard before the save runs, and only then does the menu open
// under `sender`.
void App::shareMenu(QWidget* sender) {
    endFieldEditing();
    save();
    popUnder(makeShareMenu(), sender);
}

// Returns a copy: the whole forest, or only the outermost selected branches in pre-order.
Forest App::exportRoots(bool branch) const {
    if (!branch)
        return roots;
    Forest out;
    collectSelected(roots, selectedIDs, out);
    return out;
}

void App::exportImage(bool branch, bool copy) {
    Forest nodes = exportRoots(branch);
    // Empty when no selected id matches a node of the map, or when the map itself has no nodes.
    if (nodes.empty()) {
        status->setText("请先选择要分享的分支");
        return;
    }
    try {
        QByteArray png = exportPng(exportLayout(nodes));
        if (copy) {
            // An empty item is written first and the image after it; the pasteboard is then read
            // back and compared byte for byte, so a pasteboard that did not keep the PNG raises
            // code 4.
            services.writePasteboard(new QMimeData);
            auto* data = new QMimeData;
            data->setData("image/png", png);
            services.writePasteboard(data);
            const QMimeData* held = services.pasteboard();
            if (!held || held->data("image/png") != png)
                throw Error::pondril(4, "无法写入剪贴板，请重试。");
            status->setText("图片已复制 · 可粘贴到微信、飞书、Word 或 PPT");
            return;
        }
        // The proposed file name comes from the active record's title, or "pondril" when no record
        // has the active id.
        auto record = std::find_if(records.begin(), records.end(),
                                   [&](const Record& r) { return r.id == active; });
        QString title = record != records.end() ? QString::fromStdString(record->title)
                                                : QStringLiteral("pondril");
        SavePanelRequest request;
        request.proposedName = title + (branch ? "-分支.png" : ".png");
        request.nameFilters = {"PNG 图片 (*.png)"};
        request.defaultSuffix = "png";
        std::optional<QString> chosen = services.savePanel(window, request);
        if (!chosen || chosen->isEmpty())
            return;
        // The PNG is written atomically at the chosen path, so a failure there leaves no partly
        // written file.
        writeFileAtomically(chosen->toStdString(), std::string_view(png.constData(), png.size()));
        status->setText("PNG 图片已保存");
    } catch (const std::exception& error) {
        AlertRequest alert;
        alert.message = "图片导出失败";
        alert.informativeText = QString::fromStdString(failureOf(error).displayText());
        services.alert(window, alert);
    }
}

void App::saveWholeImage() {
    exportImage(false, false);
}
void App::copyWholeImage() {
    exportImage(false, true);
}
void App::saveBranchImage() {
    exportImage(true, false);
}
void App::copyBranchImage() {
    exportImage(true, true);
}

// Always exports the whole map, never the selection; a failure is shown in the status line instead
// of an alert.
void App::exportText() {
    SavePanelRequest request;
    request.proposedName = "pondril.md";
    request.defaultSuffix = "md";
    std::optional<QString> chosen = services.savePanel(window, request);
    if (!chosen || chosen->isEmpty())
        return;
    try {
        writeFileAtomically(chosen->toStdString(), markdownOutline(roots));
    } catch (const std::exception& error) {
        status->setText("导出失败：" + QString::fromStdString(failureOf(error).displayText()));
    }
}

} // namespace pondril
