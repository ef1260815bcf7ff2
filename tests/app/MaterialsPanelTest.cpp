/*
 * Tests of the materials panel, the popover that a node's detail button opens with a note editor
 * and a list of attachment rows. Panel extends MapFixture with helpers that locate the detail
 * button under a node's field, pick rows by object name, store images and fill the harness's
 * pasteboard. Each test opens the app on one record with open() before calling show(), then drives
 * the panel with clicks and keys. Results are checked against the widgets, the library file saved
 * on disk (storedNode) and the harness services that record alerts, open panels and opened files.
 */
#include "HoldsKeyboard.hpp"
#include "MapFixture.hpp"
#include "MenuChoice.hpp"

#include "editor/FlippedView.hpp"
#include "editor/MapItems.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/Tree.hpp"
#include "materials/MaterialsController.hpp"
#include "materials/NodeDetailButton.hpp"
#include "materials/NoteEditor.hpp"
#include "model/FileIO.hpp"
#include "platform/Popover.hpp"
#include "support/TempDir.hpp"

#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::chooseItem;
using pondril::test::holdsKeyboard;
using pondril::test::MapFixture;
namespace fs = std::filesystem;

namespace {

// Helpers that assume open() has already launched the app, since most of them read app() or the
// harness storage.
struct Panel : MapFixture {
    // The attachments folder inside the harness storage; the tests write the stored file names of
    // attachments, such as "IMG.png", into it.
    fs::path assets() const { return h.storage() / "Attachments"; }

    // A PNG stored under `filename` in the attachments folder (or beside it, for "../" names).
    void storeImage(const std::string& filename) {
        // The folder is created first because QImage::save writes only the file, not its parent
        // directories.
        fs::create_directories(assets());
        // A 40 by 20 image has a 2:1 ratio, which is why a preview 105 high comes out 210 wide in
        // the row test.
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        // An ASSERT inside a void helper returns only from this helper; the calling test still
        // goes on, and the failure is recorded.
        ASSERT_TRUE(image.save(QString::fromStdString((assets() / filename).string()), "PNG"));
    }

    // Clicks the node's materials button, as the user does.
    MaterialsController& show(const std::string& name) {
        // Goes through the button on the canvas rather than calling openMaterials, so the button's
        // lookup and its action are exercised too.
        materialsButton(name)->invoke();
        EXPECT_TRUE(app().materialsController);
        return *app().materialsController;
    }
    NodeDetailButton* materialsButton(const std::string& name) {
        // A node's detail button sits directly under its field, so its frame's top-left must equal
        // the field frame's bottom-left exactly.
        QPointF below = app().fields.at(id[name])->frame().bottomLeft();
        // Scans every item in the scene; the type tag check is what lets the static_cast treat the
        // item as a NodeDetailButton.
        for (QGraphicsItem* item : app().canvas->items())
            if (item->type() == map_item::DetailButtonType) {
                auto* button = static_cast<NodeDetailButton*>(item);
                if (button->frame().topLeft() == below)
                    return button;
            }
        // Null when no detail button lies under the node's field.
        return nullptr;
    }
    Thought storedNode(const std::string& name) const {
        // Reads the library back from the file, so it shows what was saved rather than the
        // in-memory map; value() fails if the node is not in the stored forest.
        return thought(id.at(name), stored()).value();
    }

    static std::vector<QWidget*> rows(MaterialsController& panel, const char* kind) {
        // Only the direct children of the files list count, and their object name ("name",
        // "remove", "preview", "emptyHint") is the row kind.
        std::vector<QWidget*> found;
        for (QWidget* child : panel.files->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->objectName() == kind)
                found.push_back(child);
        return found;
    }
    static QPushButton* button(MaterialsController& panel, const char* name) {
        // findChild searches all descendants of the panel for the first widget with this object
        // name.
        return panel.findChild<QPushButton*>(name);
    }
    void setPasteboard(const std::function<void(QMimeData&)>& fill) {
        // The QMimeData is created on the heap and handed to the harness's pasteboard; it is not
        // deleted here.
        auto* data = new QMimeData;
        fill(*data);
        h.services.writePasteboard(data);
    }
};

// A button as the panel shows it, over the panel's background.
QImage shown(QPushButton* button) {
    // The button's top-level window is the one grabbed, so the picture includes the panel's
    // background behind the button.
    QWidget* panel = button->window();
    const QRect frame(button->mapTo(panel, QPoint(0, 0)), button->size());
    // Grabbing the window region instead of the button alone lets a translucent or disabled style
    // blend with what is behind it.
    return panel->grab(frame).toImage();
}
// The grey level of a button's background near its left end, and of its darkest pixel.
int backgroundShade(QPushButton* button) {
    // Three pixels in from the left at half height: inside the background, clear of the edge and
    // of the centred title.
    return qGray(shown(button).pixel(3, button->height() / 2));
}
int darkestShade(QPushButton* button) {
    const QImage shot = shown(button);
    // Starts at white (255) and takes the minimum over every pixel, so the title text usually
    // decides the result.
    int darkest = 255;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    return darkest;
}

// A small solid image used as pasteboard picture content.
QImage picture() {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

// Opening for the first time selects the node, shows the controller in the popover at a fixed 420
// by 480, and fills in the labels and the empty-list hints.
TEST(MaterialsPanel, OpensBesideTheNodeWithItsTextAndAnEmptyList) {
    Panel p;
    App& app = p.open({p.node("A", {p.node("")})});
    MaterialsController& panel = p.show("A");

    EXPECT_EQ(app.selected, p.id["A"]);
    ASSERT_TRUE(app.materialsPopover);
    EXPECT_TRUE(app.materialsPopover->isShown());
    EXPECT_EQ(app.materialsPopover->content(), &panel);
    EXPECT_EQ(panel.size(), QSize(420, 480));
    EXPECT_EQ(panel.recordID, app.active);
    // Collects the non-empty text of every label in the panel; the expected texts are looked up in
    // it, so their order does not matter.
    std::vector<std::string> labels;
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            labels.push_back(label->text().toStdString());
    for (const char* text :
         {"节点资料", "A", "备注", "自动保存", "附件", "Ctrl+V 随手粘贴 · 资料只保存在本机",
          "给这个念头，留一点参考。", "图片 · Word · PDF"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), text), labels.end()) << text;
    EXPECT_EQ(panel.importButton->text().toStdString(), "添加文件");
    EXPECT_EQ(panel.importButton->toolTip().toStdString(), "图片、Word、PDF");
    EXPECT_EQ(p.button(panel, "pasteButton")->text().toStdString(), "粘贴截图");
    EXPECT_EQ(p.button(panel, "close")->toolTip().toStdString(), "收起资料");
    EXPECT_EQ(panel.editor->placeholderText().toStdString(), "把还没想完的，也写在这里…");
    EXPECT_TRUE(panel.editor->toPlainText().isEmpty());
    EXPECT_EQ(panel.files->size(), QSize(380, 80));
    // An empty attachment list shows two hint rows instead of file rows.
    EXPECT_EQ(p.rows(panel, "emptyHint").size(), 2u);

    // Another node replaces the panel; an empty text has its own line.
    QPointer<Popover> first = app.materialsPopover;
    MaterialsController& second = p.show("");
    EXPECT_FALSE(first && first->isShown());
    EXPECT_EQ(second.findChild<QLabel*>("nodeLine")->text().toStdString(), "一个还在生长的念头");

    // To the right of the node's field on screen, once the map has been fitted.
    test::AppHarness::wait(20);
    // Scrolled to the left of the view, so that the popover fits on the small test screen.
    QScrollBar* bar = app.scroll->horizontalScrollBar();
    // Adds the field's left edge in viewport coordinates to the scroll value, which brings the
    // field to the viewport's left edge; a field at 150 with the bar at 30 sets it to 180.
    bar->setValue(
        bar->value() +
        app.scroll->mapFromScene(app.fields.at(p.id["A"])->frame()).boundingRect().left());
    p.show("A");
    QRect field = app.scroll->mapFromScene(app.fields.at(p.id["A"])->frame()).boundingRect();
    // Guards the placement check: with the 420-wide panel plus margin past the field's right edge
    // still inside the screen, the popover has no reason to move elsewhere.
    ASSERT_LT(app.scroll->viewport()->mapToGlobal(field.topRight()).x() + 430,
              app.materialsPopover->screen()->availableGeometry().right());
    // The popover's left edge lands one pixel right of the field's top-right corner, in global
    // coordinates.
    EXPECT_EQ(app.materialsPopover->x(),
              app.scroll->viewport()->mapToGlobal(field.topRight()).x() + 1);
}

// Measures where the caret first sits in the note editor, relative to the editor widget rather
// than its viewport.
TEST(MaterialsPanel, TheNoteStartsInsideTheBoxsInset) {
    Panel p;
    p.open({p.node("A")});
    MaterialsController& panel = p.show("A");
    NoteEditor* editor = panel.editor;
    editor->setPlainText("念头");
    // A cursor made from the document alone sits at position 0, before the first character.
    QTextCursor start(editor->document());
    const QRect caret = editor->cursorRect(start);
    // 12 in and 5 of line padding from the box's outer edge; 14 down.
    EXPECT_EQ(editor->viewport()->mapTo(editor, caret.topLeft()).x() + caret.width() / 2, 17);
    EXPECT_EQ(editor->viewport()->mapTo(editor, caret.topLeft()).y(), 14);
}

// A child of a folded node has no visible field, and a random id matches no node; neither call may
// create a controller or a popover.
TEST(MaterialsPanel, ANodeOffScreenOpensNothing) {
    Panel p;
    App& app = p.open({p.node("A", {p.node("hidden")}, true)});
    app.openMaterials(p.id["hidden"]);
    app.openMaterials(Uuid::random());
    EXPECT_FALSE(app.materialsController);
    EXPECT_FALSE(app.materialsPopover);
}

TEST(MaterialsPanel, RowsShowPreviewsOnlyForImagesAndReadOnlyInsideTheFolder) {
    // Each case lists the expected tops of the name buttons, one flag per preview label that is
    // created, and the height of the files list.
    struct Case {
        const char* what;
        std::vector<Attachment> attachments;
        std::vector<int> rowTops;       // of the name buttons
        std::vector<bool> previewShown; // a picture in each preview
        int height;
    };
    const Uuid i1 = Uuid::random(), i2 = Uuid::random(), i3 = Uuid::random();
    // Image rows put their name under a 110-high preview area; after a file row 38 high, the
    // image's name moves to 38 plus 110, which is 148.
    const std::vector<Case> cases = {
        {"one image", {{i1, "图.png", "IMG.png", true}}, {110}, {true}, 148},
        {"one file", {{i2, "Notes.pdf", "DOC.pdf", false}}, {0}, {}, 40},
        {"file then image",
         {{i2, "Notes.pdf", "DOC.pdf", false}, {i1, "图.png", "IMG.png", true}},
         {0, 148},
         {true},
         186},
        {"image named outside the folder",
         {{i3, "外.png", "../outside.png", true}},
         {110},
         {false},
         148},
        {"image whose file is missing", {{i3, "缺.png", "missing.png", true}}, {110}, {false}, 148},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Panel p;
        Thought a = p.node("A");
        a.attachments = c.attachments;
        p.open({a});
        // Both images are written in every case, so the "../" case does have a real file beside
        // the folder yet must still show no picture.
        p.storeImage("IMG.png");
        p.storeImage("../outside.png");
        MaterialsController& panel = p.show("A");

        auto names = p.rows(panel, "name");
        auto removes = p.rows(panel, "remove");
        ASSERT_EQ(names.size(), c.rowTops.size());
        ASSERT_EQ(removes.size(), c.rowTops.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Name buttons are 310 wide at x 0 and remove buttons 55 wide at x 316, leaving a
            // 6-pixel gap.
            EXPECT_EQ(names[i]->geometry(), QRect(0, c.rowTops[i], 310, 28));
            EXPECT_EQ(removes[i]->geometry(), QRect(316, c.rowTops[i], 55, 28));
            EXPECT_EQ(static_cast<QPushButton*>(names[i])->text().toStdString(),
                      c.attachments[i].name);
            EXPECT_EQ(static_cast<QPushButton*>(removes[i])->text().toStdString(), "×");
            EXPECT_EQ(removes[i]->toolTip().toStdString(), "移除附件");
            EXPECT_EQ(names[i]->toolTip().toStdString(), "点击用系统应用打开");
        }
        auto previews = p.rows(panel, "preview");
        // Preview labels exist only for attachments flagged as images; for a file outside the
        // folder or a missing file, the label exists but its pixmap is null.
        ASSERT_EQ(previews.size(), c.previewShown.size());
        for (std::size_t i = 0; i < previews.size(); ++i) {
            EXPECT_EQ(previews[i]->geometry().size(), QSize(374, 105));
            const QPixmap shown = static_cast<QLabel*>(previews[i])->pixmap();
            EXPECT_EQ(!shown.isNull(), c.previewShown[i]);
            if (!shown.isNull()) {
                // A 40 by 20 image fitted to a height of 105 becomes 210 by 105.
                EXPECT_EQ(shown.size(), QSize(210, 105)); // scaled, proportions kept
            }
        }
        // The empty-list hints disappear whenever at least one row is shown.
        EXPECT_EQ(p.rows(panel, "emptyHint").size(), 0u);
        EXPECT_EQ(panel.files->size(), QSize(380, c.height));
    }
}

// Typing writes the note into the saved library at once, and only the panel's own close button
// updates the node's button title.
TEST(MaterialsPanel, TypingStoresTheNoteAndClosingRedrawsTheButton) {
    Panel p;
    App& app = p.open({p.node("A")});
    MaterialsController& panel = p.show("A");
    // While the panel is open, the button shows the short title, not the summary.
    EXPECT_EQ(p.materialsButton("A")->title().toStdString(), "▸ 资料");
    panel.editor->setFocus();
    QTest::keyClicks(panel.editor, "abc");

    // storedNode reads the file, so the note must already have been saved right after the key
    // clicks.
    EXPECT_EQ(p.storedNode("A").note, "abc");
    EXPECT_EQ(app.history.size(), 3u);
    // The platform closing the popover by itself redraws nothing.
    EXPECT_EQ(p.materialsButton("A")->title().toStdString(), "▸ 资料");

    // Closing through the close button leads to a redraw of the detail button with a
    // note-and-count summary, even though the node has no attachments.
    QTest::mouseClick(p.button(panel, "close"), Qt::LeftButton);
    EXPECT_FALSE(app.materialsPopover->isShown());
    EXPECT_EQ(p.materialsButton("A")->title().toStdString(), "▸ 备注 · 0 个附件");

    // Reopened, the editor shows the stored note.
    EXPECT_EQ(p.show("A").editor->toPlainText().toStdString(), "abc");
}

// The paste button and the paste key both try an image first; text is pasted as note text only by
// the key.
TEST(MaterialsPanel, PastesPreferAnImageAndFallBackToText) {
    Panel p;
    App& app = p.open({p.node("A")});
    MaterialsController& panel = p.show("A");
    QPushButton* paste = p.button(panel, "pasteButton");

    // Text only: the button says there is no picture, Control-V pastes the text.
    p.setPasteboard([](QMimeData& d) { d.setText("文字"); });
    QTest::mouseClick(paste, Qt::LeftButton);
    // With no image on the pasteboard, the paste button shows one alert whose message says so,
    // with empty informative text.
    ASSERT_EQ(p.h.services.alerts.size(), 1u);
    EXPECT_EQ(p.h.services.alerts[0].message.toStdString(), "剪贴板中没有图片");
    EXPECT_TRUE(p.h.services.alerts[0].informativeText.isEmpty());
    QTest::keyClick(panel.editor, Qt::Key_V, Qt::MetaModifier);
    EXPECT_EQ(panel.editor->toPlainText().toStdString(), "文字");
    EXPECT_EQ(p.storedNode("A").note, "文字");

    // An image: the paste key attaches it and inserts no text; the row appears at once.
    p.setPasteboard([](QMimeData& d) {
        d.setImageData(picture());
        d.setText("not this");
    });
    QTest::keyClick(panel.editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(panel.editor->toPlainText().toStdString(), "文字");
    auto names = p.rows(panel, "name");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(static_cast<QPushButton*>(names[0])->text().toStdString(), "截图.png");
    ASSERT_EQ(p.rows(panel, "preview").size(), 1u);
    EXPECT_FALSE(static_cast<QLabel*>(p.rows(panel, "preview")[0])->pixmap().isNull());

    // And the paste button attaches a second one.
    QTest::mouseClick(paste, Qt::LeftButton);
    EXPECT_EQ(p.rows(panel, "name").size(), 2u);
    EXPECT_EQ(p.storedNode("A").attachments->size(), 2u);
    EXPECT_EQ(p.h.services.alerts.size(), 1u);
    // The panel's own node copy is updated as well as the saved library.
    EXPECT_EQ(panel.node->attachments->size(), 2u);
    (void)app;
}

// The editor's right-click menu speaks Chinese and its Paste is the image-first paste: a
// picture alone turns it on and becomes an attachment, text goes in as text.
TEST(MaterialsPanel, RightClickPasteAttachesAPictureFirst) {
    Panel p;
    p.open({p.node("A")});
    MaterialsController& panel = p.show("A");
    // Builds a new context menu on each call and returns its entry whose text contains the paste
    // word; deleteLater frees the menu only once the event loop runs, so the action stays usable
    // for the checks that follow.
    auto pasteAction = [&] {
        QMenu* menu = panel.editor->makeContextMenu(QPoint(5, 5));
        menu->deleteLater();
        for (QAction* action : menu->actions())
            if (action->text().contains("粘贴"))
                return action;
        return static_cast<QAction*>(nullptr);
    };

    p.setPasteboard([](QMimeData& d) { d.setImageData(picture()); });
    QAction* paste = pasteAction();
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    chooseItem(paste);
    // A picture-only pasteboard enables the entry, and choosing it adds a row without inserting
    // text.
    EXPECT_EQ(p.rows(panel, "name").size(), 1u);
    EXPECT_TRUE(panel.editor->toPlainText().isEmpty());

    p.setPasteboard([](QMimeData& d) { d.setText("文字"); });
    chooseItem(pasteAction());
    EXPECT_EQ(panel.editor->toPlainText().toStdString(), "文字");
    EXPECT_EQ(p.storedNode("A").note, "文字");
    EXPECT_EQ(p.storedNode("A").attachments->size(), 1u);

    // An empty pasteboard leaves the paste entry disabled.
    p.setPasteboard([](QMimeData&) {});
    EXPECT_FALSE(pasteAction()->isEnabled());
}

TEST(MaterialsPanel, RowButtonsOpenAndRemoveTheirOwnAttachment) {
    Panel p;
    Thought a = p.node("A");
    a.attachments = std::vector<Attachment>{{Uuid::random(), "one.pdf", "ONE.pdf", false},
                                            {Uuid::random(), "two.pdf", "TWO.pdf", false}};
    p.open({a});
    fs::create_directories(p.assets());
    // Real files are written so that the open and remove steps have something on disk to act on.
    writeFileAtomically(p.assets() / "ONE.pdf", "1");
    writeFileAtomically(p.assets() / "TWO.pdf", "2");
    MaterialsController& panel = p.show("A");

    // Clicking the second name button opens the second attachment's stored file, not the first.
    QTest::mouseClick(p.rows(panel, "name")[1], Qt::LeftButton);
    ASSERT_EQ(p.h.services.openedFiles.size(), 1u);
    EXPECT_EQ(fs::path(p.h.services.openedFiles[0].toStdString()), p.assets() / "TWO.pdf");

    // Removing the first row leaves "two.pdf" as the only row, moved up to the top at 0.
    QTest::mouseClick(p.rows(panel, "remove")[0], Qt::LeftButton);
    auto names = p.rows(panel, "name");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(static_cast<QPushButton*>(names[0])->text().toStdString(), "two.pdf");
    EXPECT_EQ(names[0]->geometry().top(), 0);
    QTest::mouseClick(p.rows(panel, "remove")[0], Qt::LeftButton);
    EXPECT_EQ(p.rows(panel, "emptyHint").size(), 2u);
    EXPECT_EQ(p.storedNode("A").attachments, std::vector<Attachment>{});
    // Removing an attachment deletes its record but leaves its file in the folder.
    EXPECT_TRUE(fs::exists(p.assets() / "ONE.pdf"));
    EXPECT_TRUE(fs::exists(p.assets() / "TWO.pdf"));
}

TEST(MaterialsPanel, TheImportButtonWaitsForTheCopy) {
    Panel p;
    p.open({p.node("A")});
    test::TempDir source;
    writeFileAtomically(source / "Notes.pdf", "pdf");
    // One queued answer for the open dialog: the first import gets this path, and the second finds
    // none and is treated as a cancel.
    p.h.services.openAnswers.push_back({QString::fromStdString((source / "Notes.pdf").string())});
    MaterialsController& panel = p.show("A");

    QTest::mouseClick(panel.importButton, Qt::LeftButton);
    EXPECT_FALSE(panel.importButton->isEnabled());
    EXPECT_EQ(panel.importButton->text().toStdString(), "导入中…");
    // The copy finishes asynchronously; the button stays disabled showing the busy text until
    // then, for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.importButton->isEnabled(); }, 10000));
    EXPECT_EQ(panel.importButton->text().toStdString(), "添加文件");
    auto names = p.rows(panel, "name");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(static_cast<QPushButton*>(names[0])->text().toStdString(), "Notes.pdf");
    EXPECT_EQ(p.storedNode("A").attachments->at(0).name, "Notes.pdf");

    // Cancelled: the button stays as it is.
    QTest::mouseClick(panel.importButton, Qt::LeftButton);
    EXPECT_TRUE(panel.importButton->isEnabled());
    EXPECT_EQ(panel.importButton->text().toStdString(), "添加文件");
}

TEST(MaterialsPanel, DuringThePreviewOnlyOpeningFilesIsOffered) {
    Panel p;
    Thought a = p.node("A");
    a.note = "旧";
    a.attachments = std::vector<Attachment>{{Uuid::random(), "one.pdf", "ONE.pdf", false}};
    App& app = p.open({a});
    // Setting deletedPath before showing the panel puts it in the preview state this test checks:
    // every editing control is off, and only opening files stays on.
    app.deletedPath = p.h.home / "bin.json";
    MaterialsController& panel = p.show("A");

    EXPECT_TRUE(panel.editor->isReadOnly());
    EXPECT_FALSE(panel.importButton->isEnabled());
    EXPECT_FALSE(p.button(panel, "pasteButton")->isEnabled());
    EXPECT_FALSE(p.rows(panel, "remove")[0]->isEnabled());
    EXPECT_TRUE(p.rows(panel, "name")[0]->isEnabled());
    // And they look off: background and title fade towards the panel.
    for (QPushButton* button : {panel.importButton, p.button(panel, "pasteButton")}) {
        // Shades are taken while the button is disabled and again after it is enabled; the
        // disabled background must be over 2 grey levels lighter and its darkest pixel over 30
        // lighter.
        const int disabled[] = {backgroundShade(button), darkestShade(button)};
        button->setEnabled(true);
        EXPECT_GT(disabled[0], backgroundShade(button) + 2) << button->text().toStdString();
        EXPECT_GT(disabled[1], darkestShade(button) + 30) << button->text().toStdString();
        button->setEnabled(false);
    }
    p.setPasteboard([](QMimeData& d) { d.setText("x"); });
    // In the preview state, pasting text leaves the read-only note unchanged.
    QTest::keyClick(panel.editor, Qt::Key_V, Qt::MetaModifier);
    EXPECT_EQ(panel.editor->toPlainText().toStdString(), "旧");
}

TEST(MaterialsPanel, ANodeDeletedMeanwhileKeepsItsRows) {
    Panel p;
    Thought b = p.node("B");
    b.attachments = std::vector<Attachment>{{Uuid::random(), "one.pdf", "ONE.pdf", false}};
    App& app = p.open({p.node("A", {b})});
    MaterialsController& panel = p.show("B");
    // The node is deleted through the app while its panel stays open.
    app.selected = p.id["B"];
    app.deleteNode();
    ASSERT_FALSE(thought(p.id["B"], app.roots));
    // The panel keeps its own copy of the node, so refreshing it after the deletion still lists
    // the attachment.
    panel.refreshFiles();
    auto names = p.rows(panel, "name");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(static_cast<QPushButton*>(names[0])->text().toStdString(), "one.pdf");
}

// The panel asks through modal dialogs of its own: the user's clicks there (the open panel of
// "添加文件", the alert "无法打开附件") keep it open, so the imported row shows in it. A press in
// the main window still closes it.
TEST(MaterialsPanel, StaysOpenWhileTheUserAnswersItsOwnPanelAndAlert) {
    Panel p;
    App& app = p.open({p.node("A")});
    test::TempDir source;
    writeFileAtomically(source / "Plan.pdf", "pdf");
    p.h.services.openAnswers.push_back({QString::fromStdString((source / "Plan.pdf").string())});
    MaterialsController& panel = p.show("A");
    QPointer<Popover> popover = app.materialsPopover;
    ASSERT_TRUE(popover && popover->isShown());

    QTest::mouseClick(panel.importButton, Qt::LeftButton);
    // The harness counts the open dialogs it showed; exactly one must have been asked for by the
    // import.
    ASSERT_EQ(p.h.services.openPanels.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.importButton->isEnabled(); }, 10000));
    EXPECT_TRUE(popover->isShown());
    ASSERT_EQ(p.rows(panel, "name").size(), 1u);

    // Makes opening a file fail, so the click on the name button leads to the alert rather than
    // opening the file.
    p.h.services.openFileSucceeds = false;
    QTest::mouseClick(p.rows(panel, "name")[0], Qt::LeftButton);
    ASSERT_EQ(p.h.services.alerts.size(), 1u);
    EXPECT_EQ(p.h.services.alerts[0].message.toStdString(), "无法打开附件");
    EXPECT_TRUE(popover->isShown());

    // A press near the bottom-left of the main window, away from the popover, closes it.
    QTest::mousePress(app.window, Qt::LeftButton, {}, QPoint(20, app.window->height() - 20));
    EXPECT_FALSE(popover->isShown());
}

// Escape closes the panel, whether its note editor or the map has the keyboard, and types
// nothing into the note. The map has the keyboard back with its selection: Tab adds a child.
TEST(MaterialsPanel, EscapeClosesItAndTheMapHasTheKeyboardAgain) {
    // Runs twice: once with the note editor holding the keyboard, and once with the map holding
    // it.
    for (bool inNote : {true, false}) {
        Panel p;
        App& app = p.open({p.node("A")});
        app.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
        app.selected = p.id["A"];
        ASSERT_TRUE(app.focusField(p.id["A"]));
        MaterialsController& panel = p.show("A");
        QPointer<Popover> popover = app.materialsPopover;
        ASSERT_TRUE(popover && QTest::qWaitForWindowExposed(popover));
        // Escape is sent to whichever window holds the keyboard in this pass.
        QWindow* typedIn = app.window->windowHandle();
        if (inNote) {
            popover->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return QGuiApplication::focusWindow() == popover->windowHandle(); }));
            panel.editor->setFocus();
            ASSERT_TRUE(holdsKeyboard(panel.editor));
            typedIn = popover->windowHandle();
        }
        QTest::keyClick(typedIn, Qt::Key_Escape);
        EXPECT_FALSE(popover->isShown()) << inNote;
        EXPECT_TRUE(holdsKeyboard(app.scroll)) << inNote;
        // Escape must not reach the note as text.
        EXPECT_TRUE(panel.editor->toPlainText().isEmpty()) << inNote;

        // Tab sent to the main window adds an empty child to the still-selected node, so the map
        // shape becomes "A(_)".
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(p.shape(), "A(_)") << inNote;
    }
}
