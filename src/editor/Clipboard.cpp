// Copying branches of the map to the general pasteboard and pasting them back.
#include "editor/App.hpp"

#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "model/Error.hpp"
#include "model/ModelJson.hpp"
#include "platform/Services.hpp"

#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>

namespace pondril {

namespace {

// One line per node in pre-order, two spaces per level; folded children included.
void visit(const Forest& nodes, int depth, QStringList& lines) {
    for (const Thought& node : nodes) {
        lines << QString(depth * 2, ' ') + QString::fromStdString(node.text);
        visit(node.children, depth + 1, lines);
    }
}

// A pasted copy is a new node at every depth; attachments keep their stored files.
Thought clone(const Thought& node) {
    Thought copy = node;
    copy.id = Uuid::random();
    if (copy.attachments)
        for (Attachment& attachment : *copy.attachments)
            attachment.id = Uuid::random();
    for (Thought& child : copy.children)
        child = clone(child);
    return copy;
}

std::optional<Forest> copiedBranches(const QMimeData* data) {
    if (!data || !data->hasFormat(App::nodePasteboardType()))
        return std::nullopt;
    const QByteArray json = data->data(App::nodePasteboardType());
    try {
        return decodeThoughts(std::string_view(json.constData(), json.size()));
    } catch (const Error&) {
        return std::nullopt; // not ours after all: the other forms are tried
    }
}

// One node per line, exactly as typed; only empty pieces are dropped.
Forest textNodes(const QMimeData* data) {
    Forest nodes;
    if (!data || !data->hasText())
        return nodes;
    const QString text = data->text();
    if (text.trimmed().isEmpty())
        return nodes;
    static const QRegularExpression newline("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]");
    for (const QString& piece : text.split(newline, Qt::SkipEmptyParts))
        nodes.emplace_back(piece.toStdString());
    return nodes;
}

} // namespace

void App::copyNodes() {
    const Forest branches = exportRoots(true);
    if (branches.empty())
        return;
    std::string json;
    try {
        json = encodeThoughts(branches);
    } catch (const Error& error) {
        backupError(error);
        return;
    }
    QStringList lines;
    visit(branches, 0, lines);
    auto* data = new QMimeData;
    data->setData(nodePasteboardType(), QByteArray::fromStdString(json));
    data->setText(lines.join('\n'));
    services.writePasteboard(data);
    status->setText("已复制选中分支 · 粘贴到节点下方或画布空白处");
}

void App::pasteNodes() {
    if (deletedPath)
        return;
    const QMimeData* data = services.pasteboard();
    Forest pasted;
    if (std::optional<Forest> branches = copiedBranches(data)) {
        for (const Thought& node : *branches)
            pasted.push_back(clone(node));
    } else {
        if (selected && pasteScreenshot(*selected, active)) {
            openMaterials(*selected);
            return;
        }
        pasted = textNodes(services.pasteboard());
    }
    if (pasted.empty())
        return;

    Forest changed = roots;
    if (selected) {
        mutate(changed, *selected, [&pasted](Thought& parent) {
            parent.children.insert(parent.children.end(), pasted.begin(), pasted.end());
            parent.folded = false;
        });
    } else {
        changed.insert(changed.end(), pasted.begin(), pasted.end());
    }
    if (refuseTooDeep(changed))
        return;
    checkpoint();
    roots = std::move(changed);
    const Uuid first = pasted.front().id;
    selected = first;
    render();
    save();
    // The pasted node takes the keyboard without opening its text, so the next paste adds a
    // second copy instead of typing over it.
    if (NodeField* field = focusField(first))
        scroll->ensureVisible(field->frame(), 0, 0);
}

} // namespace pondril
