// The top bar's extend menu: related ideas, perspective prompts and the revisit mark.
#include "aids/IdeaList.hpp"
#include "aids/Ideas.hpp"
#include "editor/App.hpp"
#include "library/Search.hpp"
#include "platform/Popover.hpp"
#include "platform/PopupMenu.hpp"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace pondril {

namespace {

// Each prompt becomes one row in changePerspective; choosing a row adds that prompt's text as a
// new child of the node the menu was opened for.
const char* const prompts[] = {
    "经历：什么具体经历让我想到这个？",       "读者：谁会关心这件事，他遇到了什么困难？",
    "反例：什么情况会让这个判断不成立？",     "立场：持相反意见的人会怎么说？",
    "证据：有什么事实、例子或数据支持它？",   "切口：只讲一个小场景，我会选哪一个？",
    "标题：我最想让读者记住的一句话是什么？", "行动：现在能验证它的最小一步是什么？",
};

// Caps the rows findRelated shows, while its heading counts every ranked idea: with 45 ranked, the
// heading says 45 but only the first 30 rows appear.
constexpr std::size_t relatedRows = 30;

// A node with empty text gets a placeholder title, so the row is never blank.
QString ideaTitle(const Thought& node) {
    return node.text.empty() ? QString("未命名念头") : QString::fromStdString(node.text);
}

} // namespace

// Every action stores the selected node's id, as an uppercased string, in its data, and ideaID
// parses it back when the action is chosen. The command therefore acts on the node selected when
// the menu was built, not the one selected at choice time. With no selection the data is an empty
// QVariant and ideaID yields nothing.
QMenu* App::makeExtendMenu() {
    auto* menu = new QMenu;
    const std::optional<Thought> node = selected ? thought(*selected, roots) : std::nullopt;
    const QVariant represented =
        selected ? QVariant(QString::fromStdString(selected->toString()).toUpper()) : QVariant();
    const bool single = singleNodeSelected();
    // The revisit label is fixed from the mark as it stood when the menu was built.
    const bool marked = node && node->revisit.value_or(false);
    const std::pair<QString, void (App::*)(const QAction*)> items[] = {
        {"找关联 · 全部历史念头", &App::findRelated},
        {"换个角度…", &App::changePerspective},
        {marked ? "取消留待再想" : "留待再想", &App::toggleRevisit},
    };
    for (const auto& [title, command] : items) {
        QAction* action = menu->addAction(title);
        action->setData(represented);
        // All three commands need exactly one selected node; the final giraffe item is always
        // enabled.
        action->setEnabled(single);
        onChosen(action, this, [this, action, command = command] { (this->*command)(action); });
    }
    menu->addSeparator();
    QAction* giraffe = menu->addAction("灵感抽签 · 长颈鹿陪你想");
    onChosen(giraffe, this, [this] { showGiraffe(); });
    return menu;
}

void App::extendMenu(QWidget* sender) {
    popUnder(makeExtendMenu(), sender);
}

// Returns nullopt for a null action or data that cannot convert to a string; otherwise it returns
// whatever Uuid::parse gives.
std::optional<Uuid> App::ideaID(const QAction* item) const {
    if (!item)
        return std::nullopt;
    const QVariant data = item->data();
    if (!data.canConvert<QString>())
        return std::nullopt;
    return Uuid::parse(data.toString().toStdString());
}

void App::findRelated(const QAction* item) {
    const std::optional<Uuid> id = ideaID(item);
    if (!id)
        return;
    // The node may have been deleted since the menu opened; then nothing is shown.
    const std::optional<Thought> node = thought(*id, roots);
    if (!node)
        return;
    const std::vector<ScoredIdea> ranked = relatedIdeas(*node, ideaEntries(currentSnapshot()));
    std::vector<IdeaRow> rows;
    // Rows outlive this call, so the callback holds a QPointer and does nothing once the App is
    // gone.
    const QPointer<App> self(this);
    for (std::size_t i = 0; i < ranked.size() && i < relatedRows; ++i) {
        const IdeaEntry& entry = ranked[i].first;
        rows.push_back({ideaTitle(*entry.node),
                        QString::fromStdString(entry.recordTitle) + " · 共同词语匹配",
                        [self, entry] {
                            if (self)
                                self->visitIdea(entry);
                        }});
    }
    showIdeaRows(ranked.empty() ? QString("还没有词语相近的念头")
                                : QString("找关联 · %1 条线索").arg(ranked.size()),
                 rows);
}

void App::changePerspective(const QAction* item) {
    const std::optional<Uuid> id = ideaID(item);
    if (!id)
        return;
    std::vector<IdeaRow> rows;
    const QPointer<App> self(this);
    for (const char* prompt : prompts) {
        rows.push_back({prompt, "添加一个提问子节点", [self, parent = *id, prompt] {
                            if (!self)
                                return;
                            App& app = *self;
                            if (app.deletedPath) // a read-only preview gains no nodes
                                return;
                            if (app.ideaPopover)
                                app.ideaPopover->closePopover();
                            Thought question(prompt);
                            const Uuid questionID = question.id;
                            // The edit is made on a copy so refuseTooDeep can reject it with roots
                            // untouched. checkpoint then runs while roots still hold the old
                            // forest.
                            Forest changed = app.roots;
                            mutate(changed, parent, [&](Thought& node) {
                                // Unfolding keeps the new child visible, so it can be selected
                                // after render.
                                node.folded = false;
                                node.children.push_back(std::move(question));
                            });
                            if (app.refuseTooDeep(changed))
                                return;
                            app.checkpoint();
                            app.roots = std::move(changed);
                            app.selected = questionID;
                            app.render();
                            app.focus();
                            app.save();
                        }});
    }
    showIdeaRows("换个角度 · 选一个继续想", rows);
}

// The popover is closed first, then the hit is revealed like a search result with an empty final
// field.
void App::visitIdea(const IdeaEntry& entry) {
    if (ideaPopover)
        ideaPopover->closePopover();
    revealSearchHit(
        SearchHit{entry.recordID, entry.node->id, entry.recordTitle, entry.node->text, ""});
}

} // namespace pondril
