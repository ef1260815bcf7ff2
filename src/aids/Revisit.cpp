// The revisit mark and the list of every node marked for revisiting.
#include "aids/IdeaList.hpp"
#include "aids/Ideas.hpp"
#include "editor/App.hpp"

#include <QAction>

namespace pondril {

// Flips the revisit mark of the node an extend-menu item names; does nothing during the bin
// preview or when the item carries no valid id.
void App::toggleRevisit(const QAction* item) {
    if (deletedPath)
        return;
    const std::optional<Uuid> id = ideaID(item);
    if (!id)
        return;
    // Snapshot first, so undo brings back the previous mark.
    checkpoint();
    // Once set, the mark stays present: unmarking leaves false, not absent.
    mutate(roots, *id, [](Thought& node) { node.revisit = !node.revisit.value_or(false); });
    render();
    save();
}

void App::showRevisit(QWidget*) {
    std::vector<IdeaRow> rows;
    const QPointer<App> self(this);
    // Reads the snapshot rather than `records`, so marks set in the open map but not yet written
    // still appear.
    for (const IdeaEntry& entry : ideaEntries(currentSnapshot())) {
        if (!entry.node->revisit.value_or(false))
            continue;
        rows.push_back({entry.node->text.empty() ? QString("未命名念头")
                                                 : QString::fromStdString(entry.node->text),
                        QString::fromStdString(entry.recordTitle), [self, entry] {
                            // The row may be chosen after the App is gone; the QPointer then reads
                            // null.
                            if (self)
                                self->visitIdea(entry);
                        }});
    }
    // An empty list still opens, with a hint in place of the count.
    showIdeaRows(rows.empty() ? QString("选中一个念头，在延展中标记留待再想")
                              : QString("待延展 · %1 个念头").arg(rows.size()),
                 rows);
}

void App::mascotRevisit() {
    // Null while the giraffe is hidden, leaving showIdeaRows its other anchors.
    ideaAnchorOverride = mascotView();
    showRevisit(revisitButton);
}

} // namespace pondril
