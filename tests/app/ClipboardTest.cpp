/*
 * Tests App's copyNodes and pasteNodes against the harness's pasteboard. Copying writes the
 * outermost selected branches twice: as JSON under the private "local.pondril.nodes" type and as
 * an outline text indented by two spaces per level. Pasting uses that private data when it
 * decodes, and otherwise falls back to the text, one node per line, or to an image, which becomes
 * an attachment of the selected node. Clip adds helpers to MapFixture for selecting by name,
 * filling the pasteboard and decoding what was copied. Checks compare shape strings, the stored
 * library, the undo history and focus.
 */
#include "MapFixture.hpp"

#include "editor/NodeField.hpp"
#include "editor/Tree.hpp"
#include "materials/MaterialsController.hpp"
#include "platform/Popover.hpp"

#include <QGraphicsScene>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

struct Clip : MapFixture {
    // The first name becomes the primary selection and every name goes into selectedIDs. The list
    // must not be empty, because its first element is read without a check.
    void select(std::initializer_list<const char*> names) {
        app().selected = id[*names.begin()];
        std::set<Uuid> ids;
        for (const char* name : names)
            ids.insert(id[name]);
        app().selectedIDs = ids;
    }
    void setPasteboard(const std::function<void(QMimeData&)>& fill) {
        auto* data = new QMimeData;
        fill(*data);
        h.services.writePasteboard(data);
    }
    const QMimeData& pasteboard() { return *h.services.pasteboard(); }
    // Decodes the private node data from the pasteboard, so a copy can be compared with live
    // thoughts.
    Forest copied() {
        const QByteArray json = pasteboard().data("local.pondril.nodes");
        return decodeThoughts(std::string_view(json.constData(), json.size()));
    }
};

// Every id of the forest, at every depth.
void ids(const Forest& forest, std::set<Uuid>& out) {
    for (const Thought& t : forest) {
        out.insert(t.id);
        ids(t.children, out);
    }
}

} // namespace

TEST(Clipboard, CopyWritesTheOutermostBranchesAsNodesAndAsAnOutline) {
    Clip c;
    Thought b = c.node("B", {c.node("C", {c.node("D")})}, true);
    b.note = "备注";
    App& app = c.open({c.node("A", {b, c.node("E")}), c.node("F")});

    // Nothing selected: nothing happens.
    app.selected = std::nullopt;
    // Text is placed first so the test can see that a copy with nothing selected leaves the
    // pasteboard untouched.
    c.setPasteboard([](QMimeData& d) { d.setText("before"); });
    const std::string status = c.status();
    app.copyNodes();
    EXPECT_EQ(c.pasteboard().text().toStdString(), "before");
    EXPECT_EQ(c.status(), status);

    // A node and its own descendant give that branch once, hidden children included.
    c.select({"B", "D", "F"});
    app.copyNodes();
    EXPECT_EQ(c.pasteboard().text().toStdString(), "B\n  C\n    D\nF");
    EXPECT_EQ(c.copied(), (Forest{app.roots[0].children[0], app.roots[1]}));
    EXPECT_EQ(c.status(), "已复制选中分支 · 粘贴到节点下方或画布空白处");
    // Copying leaves the map unchanged.
    EXPECT_EQ(c.shape(), "A(B+(C(D)),E),F");
}

TEST(Clipboard, PastedBranchesAreFreshCopiesSharingTheirFiles) {
    Clip c;
    Thought b = c.node("B", {c.node("C")}, true);
    b.note = "n";
    b.attachments = std::vector<Attachment>{{Uuid::random(), "a.pdf", "F.pdf", false}};
    App& app = c.open({c.node("A", {b}), c.node("T", {}, true)});
    c.select({"B"});
    app.copyNodes();
    app.roots[1].children.push_back(Thought("old")); // T is folded over a child
    app.render();

    c.select({"T"});
    app.pasteNodes();
    // T already has "old", so the first paste goes after it, at index 1.
    EXPECT_EQ(app.selected, app.roots[1].children.at(1).id);
    c.select({"T"});
    app.pasteNodes();
    ASSERT_EQ(c.shape(), "A(B+(C)),T(old,B+(C),B+(C))");
    const Thought first = app.roots[1].children[1];
    const Thought second = app.roots[1].children[2];
    EXPECT_EQ(app.selected, second.id); // each paste selects its first node
    EXPECT_EQ(app.selectedIDs, std::set<Uuid>{second.id});
    std::set<Uuid> all;
    ids(app.roots, all);
    // A, B, C, T and old, plus two pasted copies of B and C, make 9 distinct ids.
    EXPECT_EQ(all.size(), 9u); // no id is shared
    for (const Thought* copy : {&first, &second}) {
        EXPECT_EQ(copy->note, "n");
        ASSERT_EQ(copy->attachments->size(), 1u);
        EXPECT_EQ(copy->attachments->at(0).filename, "F.pdf");
        EXPECT_EQ(copy->attachments->at(0).name, "a.pdf");
        // Each copy gets a new attachment id but keeps the same filename, so both copies refer to
        // the stored file.
        EXPECT_NE(copy->attachments->at(0).id, b.attachments->at(0).id);
    }
    EXPECT_NE(first.attachments->at(0).id, second.attachments->at(0).id);
    EXPECT_EQ(MapFixture::shape(c.stored()), c.shape());
    // Each of the two pastes records one undo snapshot.
    EXPECT_EQ(app.history.size(), 2u);
    EXPECT_TRUE(app.fields.count(second.id)); // T was unfolded

    // Nothing selected: new last roots.
    app.selected = std::nullopt;
    app.pasteNodes();
    EXPECT_EQ(c.shape(), "A(B+(C)),T(old,B+(C),B+(C)),B+(C)");
    EXPECT_EQ(app.selected, app.roots[2].id);
    // The first pasted node's field takes the keyboard, its text not opened for editing.
    NodeField* pasted = app.fields.at(app.roots[2].id);
    EXPECT_EQ(app.canvas->focusItem(), pasted);
    EXPECT_FALSE(pasted->editor());
}

TEST(Clipboard, TextPastesOneNodePerLineAsItIs) {
    struct Case {
        const char* what;
        QString text;
        const char* shape;
    };
    const std::vector<Case> cases = {
        {"carriage return and line feed", "一\r\n二\r\n三", "R(一,二,三)"},
        {"only spaces and newlines", "  \n \n", "R"},
        {"an outline stays flat, its spaces kept", "B\n  C\n    D\nF", "R(B,  C,    D,F)"},
        {"a line of spaces inside text", "x\n  \ny\n", "R(x,  ,y)"},
    };
    // Lines split on both \r\n and \n and are kept unchanged. Text made only of spaces and
    // newlines pastes nothing, while a line of spaces between other lines stays. A final newline
    // adds no empty node.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clip c;
        App& app = c.open({c.node("R")});
        c.select({"R"});
        c.setPasteboard([&](QMimeData& d) { d.setText(k.text); });
        app.pasteNodes();
        EXPECT_EQ(c.shape(), k.shape);
        EXPECT_EQ(MapFixture::shape(c.stored()), k.shape);
        // A snapshot is recorded only when something was pasted.
        EXPECT_EQ(app.history.size(), std::string(k.shape) == "R" ? 0u : 1u);
    }
}

TEST(Clipboard, PrivateDataThatDoesNotDecodeIsPassedOver) {
    Clip c;
    App& app = c.open({c.node("R")});
    c.select({"R"});
    c.setPasteboard([](QMimeData& d) {
        d.setData("local.pondril.nodes", "{not json");
        d.setText("文字");
    });
    app.pasteNodes();
    // The private data that failed to decode was skipped and the text was pasted.
    EXPECT_EQ(c.shape(), "R(文字)");

    // An empty array is branches too: nothing is pasted and the text is not tried.
    c.setPasteboard([](QMimeData& d) {
        d.setData("local.pondril.nodes", "[]");
        d.setText("文字");
    });
    app.pasteNodes();
    EXPECT_EQ(c.shape(), "R(文字)");
}

TEST(Clipboard, AnImageBecomesAnAttachmentOfTheSelectedNode) {
    Clip c;
    App& app = c.open({c.node("R")});
    c.setPasteboard([](QMimeData& d) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::green);
        d.setImageData(image);
    });
    app.selected = std::nullopt;
    app.pasteNodes(); // nothing selected: nothing to attach it to
    EXPECT_EQ(c.shape(), "R");
    // With nothing selected, no attachment is made and no materials panel opens.
    EXPECT_FALSE(app.materialsController);

    c.select({"R"});
    app.pasteNodes();
    EXPECT_EQ(c.shape(), "R");
    const Thought stored = c.stored().at(0);
    ASSERT_TRUE(stored.attachments);
    ASSERT_EQ(stored.attachments->size(), 1u);
    EXPECT_EQ(stored.attachments->at(0).name, "截图.png");
    ASSERT_TRUE(app.materialsController);
    // The image is stored as an attachment on R, and R's materials panel is shown.
    EXPECT_EQ(app.materialsController->node->id, c.id["R"]);
    EXPECT_TRUE(app.materialsPopover->isShown());
}

TEST(Clipboard, ThePreviewCopiesButNeverPastes) {
    Clip c;
    App& app = c.open({c.node("R")});
    c.select({"R"});
    // Setting deletedPath puts the app in the state this test calls the preview.
    app.deletedPath = c.h.home / "bin.json";
    app.copyNodes();
    EXPECT_EQ(c.pasteboard().text().toStdString(), "R");
    const std::string before = c.h.readLibraryFile();
    app.pasteNodes();
    EXPECT_EQ(c.shape(), "R");
    EXPECT_EQ(c.h.readLibraryFile(), before);
    // The paste changed neither the map nor the library file, and recorded no snapshot.
    EXPECT_TRUE(app.history.empty());
}

TEST(Clipboard, APasteUnderAVanishedNodeAddsNothingButSaves) {
    Clip c;
    App& app = c.open({c.node("R")});
    c.setPasteboard([](QMimeData& d) { d.setText("x"); });
    app.selected = Uuid::random();
    app.pasteNodes();
    EXPECT_EQ(c.shape(), "R");
    // The selected id matches no node, so nothing is added, yet one snapshot is still recorded and
    // the map is saved.
    EXPECT_EQ(app.history.size(), 1u);
    ASSERT_TRUE(app.selected);
    EXPECT_FALSE(thought(*app.selected, app.roots));
    EXPECT_EQ(MapFixture::shape(c.stored()), "R");
}
