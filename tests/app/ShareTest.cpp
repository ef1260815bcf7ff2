/*
 * Tests for the share menu and the commands it runs: the outline export, the whole-map and branch
 * image save and copy, and the backup. Each test opens a map through MapFixture, whose
 * ScriptedServices answer save panels from the `saveAnswers` queue, record every panel and alert,
 * and keep the pasteboard in memory. A command is run directly, through `chooseItem`, or by mouse
 * clicks on the real popup. The test then checks the file written, the pasteboard formats, the
 * decoded image size, the status line and the recorded alerts. A panel is cancelled by a queued
 * empty answer or by an exhausted queue.
 */
#include "MapFixture.hpp"
#include "MenuChoice.hpp"

#include "editor/SelectionCanvas.hpp"
#include "model/FileIO.hpp"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::chooseItem;
using pondril::test::MapFixture;
using pondril::test::ScriptedServices;
namespace fs = std::filesystem;

namespace {

// A(B(D),E),C+(G)
Forest standardMap(MapFixture& x) {
    // The `true` passed for C is what `shape` prints as "+". The exports below keep G under C even
    // though it is passed in hidden.
    return {x.node("A", {x.node("B", {x.node("D")}), x.node("E")}),
            x.node("C", {x.node("G")}, true)};
}

// Matches the exact item text and returns the first match. When no item matches, it records a
// non-fatal failure and returns null, so the test goes on to its next check.
QAction* item(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

// A missing file or one that isn't a PNG decodes to a null image of size 0×0, so size checks fail
// instead of throwing.
QImage savedImage(const fs::path& file) {
    std::string bytes = readWholeFile(file);
    return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "PNG");
}

// The format names are joined with commas, so a result of exactly "image/png" means nothing else,
// such as earlier text, is left on the pasteboard.
std::string pasteboardFormats(ScriptedServices& services) {
    return services.pasteboard()->formats().join(",").toStdString();
}

} // namespace

// With `selected` cleared, the branch item is expected to be the only disabled item and the only
// one without an icon.
TEST(ShareMenu, ListsEveryWayOutWithTheBranchItemsOnlyForASelection) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.selected = std::nullopt;
    std::unique_ptr<QMenu> menu(app.makeShareMenu());

    struct Row {
        QString title;
        QString tip;
    };
    // In this table an empty title stands for a separator, and an empty tip means the tooltip
    // isn't compared.
    const std::vector<Row> top = {
        {"保存为图片…", "将当前整张思维图保存为高清 PNG，便于发送或插入文档。"},
        {"复制为图片", "复制当前整张图，可直接粘贴到聊天或文档。"},
        {"仅分享选中分支", ""},
        {"", ""},
        {"导出文字大纲（Markdown）…",
         "导出当前思维图的节点文字和层级，可继续编辑；不包含备注或附件。"},
        {"", ""},
        {"备份与导入", ""},
    };
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(top.size()));
    for (std::size_t i = 0; i < top.size(); ++i) {
        QAction* a = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->isSeparator(), top[i].title.isEmpty()) << i;
        if (a->isSeparator())
            continue;
        EXPECT_EQ(a->text(), top[i].title) << i;
        if (!top[i].tip.isEmpty()) {
            EXPECT_EQ(a->toolTip(), top[i].tip) << i;
        }
        // Index 2 is the branch holder, which is disabled here because nothing is selected. No
        // item may carry a shortcut.
        EXPECT_EQ(a->isEnabled(), i != 2) << i;
        EXPECT_TRUE(a->shortcut().isEmpty()) << i;
        EXPECT_EQ(a->icon().isNull(), i == 2) << i;
    }

    const std::vector<std::pair<QString, std::vector<Row>>> submenus = {
        {"仅分享选中分支",
         {{"保存为图片…", "只保存选中节点及其展开的子分支。"}, {"复制为图片", "只复制选中分支。"}}},
        {"备份与导入",
         {{"备份全部记录与附件…", "保存全部现有思维图、备注和附件，用于备份或迁移。"},
          {"从备份导入…", "添加备份中的记录副本，保留当前已有记录。"}}},
    };
    // Every holder must carry a submenu, and every item in it must have an icon and a tooltip
    // equal to the one listed.
    for (const auto& [holder, rows] : submenus) {
        QMenu* sub = item(menu.get(), holder)->menu();
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->actions().size(), static_cast<qsizetype>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QAction* a = sub->actions()[static_cast<qsizetype>(i)];
            EXPECT_EQ(a->text(), rows[i].title);
            EXPECT_EQ(a->toolTip(), rows[i].tip);
            EXPECT_FALSE(a->icon().isNull());
        }
    }

    // A selection enables the branch submenu on the next build.
    app.selected = x.id["B"];
    // The menu is built afresh, so a change to `selected` shows only in a menu built after it.
    std::unique_ptr<QMenu> again(app.makeShareMenu());
    EXPECT_TRUE(item(again.get(), "仅分享选中分支")->isEnabled());
}

TEST(ShareMenu, ItemsRunTheirCommands) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.selected = x.id["B"];
    std::unique_ptr<QMenu> menu(app.makeShareMenu());

    fs::path outline = x.h.home / "out.md";
    // The single queued answer is taken by the outline export's panel. The copy that follows asks
    // for no panel.
    x.h.services.saveAnswers = {QString::fromStdString(outline.string())};
    chooseItem(item(menu.get(), "导出文字大纲（Markdown）…"));
    // The outline is in pre-order with two spaces per level. G appears under C although C+ hides
    // it on the map.
    EXPECT_EQ(readWholeFile(outline), "- A\n  - B\n    - D\n  - E\n- C\n  - G\n");

    QMenu* branch = item(menu.get(), "仅分享选中分支")->menu();
    chooseItem(item(branch, "复制为图片"));
    EXPECT_EQ(pasteboardFormats(x.h.services), "image/png");
    // The expected sizes in this file are written as twice a figure; for example this height is 2
    // × 112 = 224.
    QImage copied = QImage::fromData(x.h.services.pasteboard()->data("image/png"), "PNG");
    // B and its child D: two columns.
    EXPECT_EQ(copied.size(), QSize(2 * (32 + 286 + 240 + 32), 2 * 112));
}

TEST(ShareMenu, EndsEditingSavesAndOpensBelowTheButton) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.window->move(0, 0); // keep the button, and so the menu, on the screen
    auto* button = new QPushButton("分享", app.window->centralWidget());
    auto* field = new QLineEdit(app.window->centralWidget());
    button->setGeometry(10, 10, 80, 28);
    field->setGeometry(10, 50, 200, 24);
    button->show();
    field->show();
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    // The rename is made only in memory, so the stored shape checked below shows that opening the
    // menu saved it.
    app.roots[0].text = "A2";

    // `shareMenu` must return while the popup is still open, because the checks after it inspect
    // `activePopupWidget`.
    app.shareMenu(button);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(MapFixture::shape(x.stored()), "A2(B(D),E),C+(G)");
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    // The button is 28 high, so the menu's top-left is the button's local point (0, 32) mapped to
    // screen coordinates.
    EXPECT_EQ(popup->pos(), button->mapToGlobal(QPoint(0, button->height() + 4)));
    popup->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }));
}

// `exportRoots(false)` gives the whole map whatever `selectedIDs` holds. `exportRoots(true)` keeps
// only the selected nodes that have no selected ancestor.
TEST(ExportRoots, TakesTheOutermostSelectedBranchesInPreOrder) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    struct Case {
        std::vector<std::string> selected;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"B"}, "B(D)"},
        {{"D", "B"}, "B(D)"}, // a descendant of a selected node adds nothing
        {{"G", "E"}, "E,G"},  // into folded branches too, in map order
        {{"C"}, "C+(G)"},     // a folded node travels with its hidden children
        {{"A", "C"}, "A(B(D),E),C+(G)"},
    };
    for (const Case& c : cases) {
        std::set<Uuid> ids;
        for (const std::string& name : c.selected)
            ids.insert(x.id[name]);
        // The stray id is added in every case, the empty one included, and that case still exports
        // nothing.
        ids.insert(Uuid::random()); // an id that names no node adds nothing
        app.selectedIDs = ids;
        // The order follows the map, not the set. For example, {"G", "E"} gives "E,G", with E
        // coming before C's child G.
        EXPECT_EQ(MapFixture::shape(app.exportRoots(true)), c.expected) << c.expected;
        EXPECT_EQ(MapFixture::shape(app.exportRoots(false)), "A(B(D),E),C+(G)");
    }
}

TEST(ImageExport, SavesThePictureUnderTheRecordTitle) {
    MapFixture x;
    App& app = x.open({x.node("Plan", {x.node("draft"), x.node("review")}), x.node("C")});
    fs::path whole = x.h.home / "whole.png";
    fs::path part = x.h.home / "part.png";
    // The third answer is empty, so the third save is cancelled.
    x.h.services.saveAnswers = {QString::fromStdString(whole.string()),
                                QString::fromStdString(part.string()), ""};

    app.saveWholeImage();
    ASSERT_EQ(x.h.services.savePanels.size(), 1u);
    EXPECT_EQ(x.h.services.savePanels[0].proposedName.toStdString(), "图.png");
    EXPECT_EQ(x.h.services.savePanels[0].nameFilters, QStringList{"PNG 图片 (*.png)"});
    EXPECT_EQ(x.h.services.savePanels[0].defaultSuffix, "png");
    EXPECT_EQ(x.status(), "PNG 图片已保存");
    // Plan with two children (118 high) and C below it: 590 × (32 + 118 + 30 + 48 + 30 + 2).
    EXPECT_EQ(savedImage(whole).size(), QSize(1180, 2 * 260));

    app.selected = x.id["C"];
    app.saveBranchImage();
    // The branch save proposes the record title with "-分支" before ".png".
    EXPECT_EQ(x.h.services.savePanels[1].proposedName.toStdString(), "图-分支.png");
    // The single node C saves at 608×224, the same size as the one-node map copied in
    // CopiesOnlyThePng.
    EXPECT_EQ(savedImage(part).size(), QSize(608, 224));

    // Cancelled: nothing written, the status line as it was.
    app.status->setText("before");
    app.saveWholeImage();
    // The cancelled panel is still recorded as the third one, but the status line and the alerts
    // stay as they were.
    EXPECT_EQ(x.h.services.savePanels.size(), 3u);
    EXPECT_EQ(x.status(), "before");
    EXPECT_TRUE(x.h.services.alerts.empty());
}

TEST(ImageExport, ShowsThePreviewedMapUnderTheActiveTitle) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    app.deletedPath = x.h.home / "bin.json";
    // The roots are replaced only in memory. Both exports below use these roots, not the stored
    // map A.
    app.roots = {x.node("Gone", {x.node("old")})};
    fs::path png = x.h.home / "preview.png";
    fs::path md = x.h.home / "preview.md";
    x.h.services.saveAnswers = {QString::fromStdString(png.string()),
                                QString::fromStdString(md.string())};

    app.saveWholeImage();
    app.exportText();
    EXPECT_EQ(x.h.services.savePanels.at(0).proposedName.toStdString(), "图.png");
    // One parent with one level of children is as wide as the Plan map of the previous test, 2 ×
    // 590.
    EXPECT_EQ(savedImage(png).size(), QSize(2 * 590, 2 * 112));
    EXPECT_EQ(readWholeFile(md), "- Gone\n  - old\n");
}

TEST(ImageExport, NothingToExportOnlySaysSo) {
    MapFixture x;
    App& app = x.open({});
    x.h.services.writePasteboard(new QMimeData);
    // `pasteboard` returns a const pointer, so the text is seeded through a cast onto the
    // QMimeData that was just handed over.
    const_cast<QMimeData*>(x.h.services.pasteboard())->setText("kept");
    for (auto command : {&App::copyBranchImage, &App::saveBranchImage, &App::saveWholeImage,
                         &App::copyWholeImage}) {
        app.status->clear();
        (app.*command)();
        EXPECT_EQ(x.status(), "请先选择要分享的分支");
    }
    EXPECT_TRUE(x.h.services.savePanels.empty());
    EXPECT_TRUE(x.h.services.alerts.empty());
    EXPECT_EQ(x.h.services.pasteboard()->text().toStdString(), "kept");
}

TEST(ImageExport, CopiesOnlyThePng) {
    MapFixture x;
    App& app = x.open({x.node("A")});
    x.h.services.writePasteboard(new QMimeData);
    // The seeded text must be gone afterwards: the PNG replaces the whole pasteboard content.
    const_cast<QMimeData*>(x.h.services.pasteboard())->setText("old text");
    app.copyWholeImage();
    EXPECT_EQ(pasteboardFormats(x.h.services), "image/png");
    EXPECT_EQ(QImage::fromData(x.h.services.pasteboard()->data("image/png"), "PNG").size(),
              QSize(608, 224));
    EXPECT_EQ(x.status(), "图片已复制 · 可粘贴到微信、飞书、Word 或 PPT");
}

TEST(ImageExport, FailuresShowTheImageAlertAndLeaveTheStatus) {
    MapFixture x;
    Thought chain("leaf");
    // The loop builds 50 "link" parents above one leaf, a chain 51 nodes deep, which is too large
    // both to copy and to save.
    for (int d = 0; d < 50; ++d) {
        Thought parent("link");
        parent.children = {chain};
        chain = parent;
    }
    App& app = x.open({chain});
    // The folder named taken.png makes the save hit a directory, and the file named "file" makes
    // "file/a.png" have a non-folder as its parent.
    createFolders(x.h.home / "taken.png");
    writeFileAtomically(x.h.home / "file", "x");
    x.h.services.writePasteboard(new QMimeData);
    const_cast<QMimeData*>(x.h.services.pasteboard())->setText("kept");

    struct Case {
        const char* what;
        std::function<void()> run;
        std::string informative;
    };
    const std::vector<Case> cases = {
        {"too large to copy", [&] { app.copyWholeImage(); },
         "这张图太大，请选择一个分支再导出，以保证文字清晰。"},
        {"too large to save", [&] { app.saveWholeImage(); },
         "这张图太大，请选择一个分支再导出，以保证文字清晰。"},
        {"folder in the way",
         [&] {
             // A one-node map is small enough that the failure can come only from the target path.
             // In these cases the informative text is only required to be non-empty.
             app.roots = {Thought("A")};
             x.h.services.saveAnswers = {QString::fromStdString((x.h.home / "taken.png").string())};
             app.saveWholeImage();
         },
         ""},
        {"no such folder",
         [&] {
             x.h.services.saveAnswers = {
                 QString::fromStdString((x.h.home / "file/a.png").string())};
             app.saveWholeImage();
         },
         ""},
    };
    // Alerts and status are reset for each case, so each case must raise exactly one alert and
    // leave "unchanged".
    for (const Case& c : cases) {
        x.h.services.alerts.clear();
        app.status->setText("unchanged");
        c.run();
        ASSERT_EQ(x.h.services.alerts.size(), 1u) << c.what;
        EXPECT_EQ(x.h.services.alerts[0].message.toStdString(), "图片导出失败") << c.what;
        if (!c.informative.empty())
            EXPECT_EQ(x.h.services.alerts[0].informativeText.toStdString(), c.informative);
        else
            EXPECT_FALSE(x.h.services.alerts[0].informativeText.isEmpty()) << c.what;
        EXPECT_EQ(x.status(), "unchanged") << c.what;
    }
    // The refused picture never reached the clipboard; the folder in the way is still one.
    EXPECT_EQ(x.h.services.pasteboard()->text().toStdString(), "kept");
    EXPECT_TRUE(fs::is_directory(x.h.home / "taken.png"));
}

namespace {

// A clipboard that takes being cleared but refuses the picture.
class RefusingClipboard : public ScriptedServices {
public:
    // Every QMimeData passed in is deleted. Only one with no formats is passed on, as a fresh
    // empty object, so clearing the pasteboard works while any content is dropped.
    void writePasteboard(QMimeData* data) override {
        bool empty = data->formats().isEmpty();
        delete data;
        if (empty)
            ScriptedServices::writePasteboard(new QMimeData);
    }
};

} // namespace

TEST(ImageExport, RefusedClipboardIsReportedAndLeftEmpty) {
    pondril::test::AppHarness h; // the fresh HOME
    RefusingClipboard services;
    auto* old = new QMimeData;
    old->setText("old");
    // The base class's writer is called directly so that "old" gets past the refusing override.
    services.ScriptedServices::writePasteboard(old);
    App app(services);
    delete app.canvas;
    // The canvas is replaced before `applicationDidFinishLaunching` runs.
    app.canvas = new SelectionCanvas(&app);
    app.applicationDidFinishLaunching();

    app.copyWholeImage();
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].message.toStdString(), "图片导出失败");
    EXPECT_EQ(services.alerts[0].informativeText.toStdString(), "无法写入剪贴板，请重试。");
    // The override keeps nothing but an empty write, so this empty pasteboard, with "old" gone,
    // shows that the app cleared it.
    EXPECT_TRUE(services.pasteboard()->formats().isEmpty());
    EXPECT_NE(app.status->text().toStdString(), "图片已复制 · 可粘贴到微信、飞书、Word 或 PPT");
}

TEST(OutlineExport, WritesTheMapOrReportsTheFailure) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    fs::path file = x.h.home / "map.md";
    writeFileAtomically(file, "old content");
    // The second answer is empty, so the second export is cancelled and the file keeps its
    // content.
    x.h.services.saveAnswers = {QString::fromStdString(file.string()), ""};

    app.status->setText("unchanged");
    app.exportText();
    EXPECT_EQ(x.h.services.savePanels.at(0).proposedName.toStdString(), "pondril.md");
    EXPECT_TRUE(x.h.services.savePanels.at(0).nameFilters.isEmpty());
    EXPECT_EQ(x.h.services.savePanels.at(0).defaultSuffix, "md");
    EXPECT_EQ(readWholeFile(file), "- A\n  - B\n    - D\n  - E\n- C\n  - G\n");
    // A successful outline export leaves the status line as it was, unlike the image save.
    EXPECT_EQ(x.status(), "unchanged");

    app.roots.clear(); // cancelled: the file stays
    app.exportText();
    EXPECT_EQ(readWholeFile(file), "- A\n  - B\n    - D\n  - E\n- C\n  - G\n");

    x.h.services.saveAnswers = {QString::fromStdString(file.string())};
    app.exportText();
    // With no roots the export still writes, giving an empty file.
    EXPECT_EQ(readWholeFile(file), "");

    createFolders(x.h.home / "folder.md");
    x.h.services.saveAnswers = {QString::fromStdString((x.h.home / "folder.md").string())};
    app.exportText();
    // `rfind` from position 0 is a prefix test. A failure reports the error text in the status
    // line and raises no alert.
    EXPECT_EQ(x.status().rfind("导出失败：", 0), 0u) << x.status();
    EXPECT_GT(x.status().size(), std::string("导出失败：").size());
    EXPECT_TRUE(x.h.services.alerts.empty());
    EXPECT_TRUE(fs::is_directory(x.h.home / "folder.md"));
}

namespace {

// The top bar's share button.
QPushButton* shareButton(App& app) {
    // Searches every QPushButton under the window and returns the first one with this text.
    for (auto* button : app.window->findChildren<QPushButton*>())
        if (button->text() == "分享")
            return button;
    ADD_FAILURE() << "no share button";
    return nullptr;
}

// The menu that is open now, and a click on one of its items.
QMenu* openMenu() {
    // The result is null when no popup is open or when the active popup isn't a QMenu.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}
void clickItem(QMenu* menu, QAction* action) {
    ASSERT_TRUE(menu && action);
    // The click lands on the centre of the item's rectangle in the menu's own coordinates.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

} // namespace

// A user clicks "分享" and picks a command whose save panel runs its own event loop: the file
// is written, and the menu is closed but still there. A menu deleted by the panel's loop
// leaves Qt's own menu code, still running under the click, writing into freed memory.
TEST(ShareMenu, CommandsPickedWithTheMouseWriteTheirFilesThroughTheirPanels) {
    MapFixture x;
    App& app = x.open(standardMap(x));
    app.window->move(0, 0); // keep the button, and so the menu, on the screen
    app.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    struct Case {
        QString submenu; // empty: an item of the menu itself
        QString title;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"", "保存为图片…", "picked.png"},
        {"", "导出文字大纲（Markdown）…", "picked.md"},
        {"备份与导入", "备份全部记录与附件…", "picked.pondrilbackup"},
    };
    for (const Case& c : cases) {
        const fs::path target = x.h.home / c.file;
        x.h.services.saveAnswers = {QString::fromStdString(target.string())};
        QTest::mouseClick(shareButton(app), Qt::LeftButton);
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr) << c.file;
        if (!c.submenu.isEmpty()) {
            QAction* holder = item(menu, c.submenu);
            // The submenu is opened with the keyboard, by making the holder active and pressing
            // Right, and the test waits until it becomes the active popup.
            menu->setActiveAction(holder);
            QTest::keyClick(menu, Qt::Key_Right);
            ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == holder->menu(); }));
            menu = holder->menu();
        }
        // The QPointer goes null if the menu is deleted, which lets the test check after the
        // panel's nested loop that it still exists.
        QPointer<QMenu> picked(menu);
        clickItem(menu, item(menu, c.title));
        // The command may run after the click returns, so the test waits for the target file to
        // appear.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(target); })) << c.file;
        EXPECT_TRUE(picked);
        EXPECT_EQ(openMenu(), nullptr);
    }
    EXPECT_TRUE(savedImage(x.h.home / "picked.png").width() > 0);
    EXPECT_EQ(readWholeFile(x.h.home / "picked.md"), "- A\n  - B\n    - D\n  - E\n- C\n  - G\n");
    // The status is polled because the backup's message may arrive only after the file appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.status() == "完整备份已保存，包含备注与附件"; }));
    // The backup is a folder with library.json inside it.
    EXPECT_TRUE(fs::exists(x.h.home / "picked.pondrilbackup" / "library.json"));
}
