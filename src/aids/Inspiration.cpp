// The inspiration draw: two of the user's thoughts side by side, and the collision node.
#include "aids/IdeaDraw.hpp"
#include "aids/IdeaList.hpp"
#include "editor/App.hpp"
#include "platform/Popover.hpp"

namespace pondril {

namespace {

// A new root holding the pair: both texts in its title, their sources in its note and two
// guiding questions as children. It is marked for revisiting.
Thought collisionNode(const IdeaEntry& first, const IdeaEntry& second) {
    Thought node("灵感碰撞：" + first.node->text + " × " + second.node->text);
    node.revisit = true;
    node.note = first.recordTitle + "：" + first.node->text + "\n" + second.recordTitle + "：" +
                second.node->text;
    node.children.emplace_back("这两个念头，有什么意外的共同点？");
    node.children.emplace_back("如果写给一个具体的人，我想说什么？");
    return node;
}

} // namespace

void App::drawInspiration() {
    const std::vector<IdeaEntry> pair = drawIdeaPair(ideaEntries(currentSnapshot()));
    ideaAnchorOverride = mascotView();
    if (pair.size() != 2) {
        showIdeaRows("先留下两个念头，再来碰撞一下", {});
        return;
    }
    const QPointer<App> self(this);
    std::vector<IdeaRow> rows;
    for (const IdeaEntry& entry : pair)
        rows.push_back({QString::fromStdString(entry.node->text),
                        QString::fromStdString(entry.recordTitle) + " · 点击回到原处",
                        [self, entry] {
                            if (self)
                                self->visitIdea(entry);
                        }});
    rows.push_back({"这两个念头，能碰出一个选题吗？", "留下一个新的碰撞草稿", [self, pair] {
                        if (!self || self->deletedPath)
                            return;
                        App& app = *self;
                        if (app.ideaPopover)
                            app.ideaPopover->closePopover();
                        app.checkpoint();
                        Thought node = collisionNode(pair[0], pair[1]);
                        const Uuid id = node.id;
                        app.roots.push_back(std::move(node));
                        app.selected = id;
                        app.render();
                        app.fitMap();
                        app.save();
                    }});
    rows.push_back({"↻ 再抽一组", "不合适就换，不必完成", [self] {
                        if (self)
                            self->drawInspiration();
                    }});
    showIdeaRows("✦ 灵感抽签 · 偶遇自己的念头", rows);
}

} // namespace pondril
