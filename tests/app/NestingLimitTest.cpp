// Maps at the deepest nesting library.json can hold: every edit that would go one level further
// is refused before it changes the map, and the library stays storable throughout.
#include "ListPopover.hpp"
#include "MapFixture.hpp"
#include "MenuChoice.hpp"

#include "aids/IdeaList.hpp"
#include "editor/NodeField.hpp"
#include "model/ModelJson.hpp"
#include "support/DeepNesting.hpp"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

const std::string refusal = "未执行：节点最多嵌套 2500 层，再深一层将无法保存";

// A record "深" whose first root is a chain down to "P" at level 2499, with the leaves "X" and
// "Y" at the limit below it; a second record "浅" holds the one node "乙".
struct DeepLibrary {
    MapFixture x;

    App& open() {
        Forest deep = test::nodeChain(maxNodeDepth - 2);
        Thought* bottom = &deep[0];
        while (!bottom->children.empty())
            bottom = &bottom->children[0];
        bottom->children.push_back(x.node("P", {x.node("X"), x.node("Y")}));
        Library library;
        library.records.emplace_back(Uuid::random(), "深", std::move(deep), Date{10});
        library.records.emplace_back(Uuid::random(), "浅", Forest{x.node("乙")}, Date{20});
        library.active = library.records[0].id;
        x.h.writeStorageFile("library.json", encodeLibrary(library));
        App& app = x.h.launch();
        EXPECT_TRUE(QTest::qWaitForWindowActive(app.window));
        return app;
    }
    App& app() { return x.app(); }
    QWindow* window() { return app().window->windowHandle(); }
    void select(const char* name) {
        app().selected = x.id[name];
        ASSERT_TRUE(app().focusField(x.id[name]));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window(), key, modifiers);
    }
    // The level of the node `id` of "深" in library.json now (1: a root), or 0 when it is not
    // on the chain down to the last node of each level.
    int storedLevel(const Uuid& id) {
        Library stored = decodeLibrary(x.h.readLibraryFile());
        const Forest* level = &stored.records.at(0).roots;
        for (int depth = 1; !level->empty(); ++depth) {
            for (const Thought& node : *level)
                if (node.id == id)
                    return depth;
            level = &level->back().children;
        }
        return 0;
    }
};

void choose(QMenu* menu, int index) {
    std::unique_ptr<QMenu> owned(menu);
    pondril::test::chooseItem(owned->actions().at(index));
}

} // namespace

// Every way of adding or moving nodes, at the limit. A refused edit leaves the map, the undo
// history and library.json as they were, and says why on the status line.
TEST(NestingLimit, EveryEditThatGoesPastTheLimitIsRefused) {
    struct Case {
        const char* name;
        std::function<void(DeepLibrary&)> edit;
    };
    auto tab = [](DeepLibrary& d) {
        d.select("X");
        d.key(Qt::Key_Tab);
    };
    auto pasteOnto = [](const char* copied, const char* target) {
        return [copied, target](DeepLibrary& d) {
            d.select(copied);
            d.key(Qt::Key_C, Qt::ControlModifier);
            d.select(target);
            d.key(Qt::Key_V, Qt::ControlModifier);
        };
    };
    const std::vector<Case> cases = {
        {"Tab", tab},
        {"Tab while editing",
         [](DeepLibrary& d) {
             d.app().selected = d.x.id["X"];
             d.app().focus();
             ASSERT_TRUE(d.app().fields.at(d.x.id["X"])->editor());
             d.key(Qt::Key_Tab);
         }},
        {"添加子节点",
         [](DeepLibrary& d) {
             d.select("X");
             choose(d.app().makeAddNodeMenu(), 0);
         }},
        {"添加父节点",
         [](DeepLibrary& d) {
             d.select("X");
             choose(d.app().makeAddNodeMenu(), 2);
         }},
        {"降一级",
         [](DeepLibrary& d) {
             d.select("Y");
             choose(d.app().makeAdjustNodeMenu(), 1);
         }},
        {"a copied leaf pasted under a leaf", pasteOnto("Y", "X")},
        {"a copied two-level branch pasted a level higher", pasteOnto("P", "P")},
        {"text pasted under a leaf",
         [](DeepLibrary& d) {
             auto* text = new QMimeData;
             text->setText("一\n二");
             d.x.h.services.writePasteboard(text);
             d.select("X");
             d.key(Qt::Key_V, Qt::ControlModifier);
         }},
        {"a leaf dropped onto a leaf",
         [](DeepLibrary& d) {
             d.app().dropNode(d.x.id["Y"], d.x.id["X"], DropPosition::child);
         }},
        {"换个角度",
         [](DeepLibrary& d) {
             d.select("X");
             QAction carrying;
             carrying.setData(QString::fromStdString(d.x.id["X"].toString()));
             d.app().changePerspective(&carrying);
             pondril::test::ListPopover list(d.app().ideaPopover);
             auto rows = list.rows<IdeaButton>();
             ASSERT_FALSE(rows.empty());
             rows[0]->click();
         }},
    };
    for (const Case& c : cases) {
        DeepLibrary d;
        App& app = d.open();
        const Forest before = app.roots;
        const std::string stored = d.x.h.readLibraryFile();
        const std::size_t undoSteps = app.history.size();
        c.edit(d);
        EXPECT_TRUE(app.roots == before) << c.name;
        EXPECT_EQ(app.history.size(), undoSteps) << c.name;
        EXPECT_EQ(d.x.status(), refusal) << c.name;
        EXPECT_EQ(d.x.h.readLibraryFile(), stored) << c.name;
    }
}

// The deepest level itself stays open to edits, and undo and redo step over the refused one.
TEST(NestingLimit, TheLastLevelTakesNodesAndUndoSkipsTheRefusedEdit) {
    DeepLibrary d;
    App& app = d.open();
    const Forest start = app.roots;
    d.select("X");
    d.key(Qt::Key_Return); // a sibling at the limit
    ASSERT_NE(app.selected, d.x.id["X"]);
    const Uuid sibling = *app.selected;
    const Forest withSibling = app.roots;
    EXPECT_FALSE(withSibling == start);
    EXPECT_NE(d.x.status(), refusal);
    d.key(Qt::Key_Tab); // below it: refused
    EXPECT_EQ(d.x.status(), refusal);
    EXPECT_TRUE(app.roots == withSibling);

    d.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(app.roots == start);
    d.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(app.roots == withSibling);
    d.x.h.finishSaves();
    EXPECT_TRUE(decodeLibrary(d.x.h.readLibraryFile()).records[0].roots == withSibling);
    EXPECT_EQ(d.storedLevel(sibling), maxNodeDepth);
}

// A map at the limit keeps nothing else from being saved.
TEST(NestingLimit, TheOtherRecordsEditsReachTheFile) {
    DeepLibrary d;
    App& app = d.open();
    d.select("X");
    d.key(Qt::Key_Tab);
    app.openRecord(1);
    ASSERT_EQ(app.roots[0].text, "乙");
    app.selected = app.roots[0].id;
    app.focus();
    QTest::keyClicks(QApplication::focusWidget(), "yi");
    app.save();
    Library stored = decodeLibrary(d.x.h.readLibraryFile());
    ASSERT_EQ(stored.records.size(), 2u);
    EXPECT_EQ(stored.records[1].roots[0].text, "yi");
    EXPECT_EQ(d.x.status().rfind("已保存到本机 · 浅", 0), 0u) << d.x.status();
}
