// Titles, file names and node texts that look like markup or hold an "&" are shown as typed,
// never obeyed.
#include "LibraryFixture.hpp"
#include "ListPopover.hpp"
#include "MapFixture.hpp"

#include "aids/IdeaList.hpp"
#include "library/SearchResultButton.hpp"
#include "materials/MaterialsController.hpp"

#include "platform/PlainText.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace pondril;

namespace {

// The text a tool tip shows: Qt renders a tip that looks like markup as rich text.
QString shownTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Whether a label paints its text as typed: the same pixels once told its text is plain.
bool paintsAsTyped(QLabel& label) {
    const QImage painted = label.grab().toImage();
    const Qt::TextFormat format = label.textFormat();
    label.setTextFormat(Qt::PlainText);
    const bool same = painted == label.grab().toImage();
    label.setTextFormat(format);
    return same;
}

// How far to the right a button's title reaches as its window paints it: the last column
// that stands apart from the button's background at its right end. The titles lead.
int inkRight(QWidget* button) {
    QWidget* window = button->window();
    const QImage shot =
        window->grab(QRect(button->mapTo(window, QPoint(0, 0)), button->size())).toImage();
    const QColor background = shot.pixelColor(shot.width() - 3, shot.height() / 2);
    for (int x = shot.width() - 1; x >= 0; --x)
        for (int y = 0; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (std::max({std::abs(c.red() - background.red()),
                          std::abs(c.green() - background.green()),
                          std::abs(c.blue() - background.blue())}) > 64)
                return x;
        }
    return -1;
}

} // namespace

TEST(PlainText, ToolTipsShowTheirTextAsTyped) {
    for (const char* text :
         {"<b>粗</b>", "<i>x", "a &amp; b", "普通的标题", "x < y > z", "<p>两个  空格</p>", ""}) {
        const QString typed = QString::fromUtf8(text);
        EXPECT_EQ(shownTip(plainToolTip(typed)), typed) << text;
    }
    // A tip without markup stays the text itself.
    EXPECT_EQ(plainToolTip("普通的标题"), "普通的标题");
}

TEST(PlainText, ATitleWithMarkupIsShownAsTyped) {
    test::LibraryFixture x;
    x.add("<b>粗</b>标题", Date{50});
    App& app = x.launch();
    x.h.finishSaves();
    QCoreApplication::processEvents(); // the status line takes the width of its new text

    const std::string status = app.status->text().toStdString();
    ASSERT_NE(status.find("<b>粗</b>标题"), std::string::npos) << status;
    EXPECT_TRUE(paintsAsTyped(*app.status));

    std::vector<RecordButton*> rows = x.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(shownTip(rows[0]->toolTip()).toStdString(), "<b>粗</b>标题");
}

TEST(PlainText, TheWindowTitleShowsARecordTitleAsTyped) {
    test::LibraryFixture x;
    x.add("计划[*]草稿 [*][*]", Date{50});
    App& app = x.launch();
    // The title the window system is given, after Qt has read its placeholders.
    ASSERT_TRUE(app.window->windowHandle());
    EXPECT_EQ(app.window->windowHandle()->title().toStdString(), "pondril · 计划[*]草稿 [*][*]");
}

TEST(PlainText, ANodeTextWithMarkupIsShownAsTypedInItsPanels) {
    test::MapFixture x;
    App& app = x.open({x.node("<b>粗</b>念头")});
    app.window->show();

    app.openMaterials(x.id["<b>粗</b>念头"]);
    ASSERT_TRUE(app.materialsController);
    auto* line = app.materialsController->findChild<QLabel*>("nodeLine");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text().toStdString(), "<b>粗</b>念头");
    EXPECT_TRUE(paintsAsTyped(*line));

    app.search->setText("粗");
    app.performGlobalSearch();
    ASSERT_TRUE(app.searchPopover);
    test::ListPopover results(app.searchPopover);
    auto hits = results.rows<SearchResultButton>();
    ASSERT_EQ(hits.size(), 1u);
    for (QLabel* label : hits[0]->findChildren<QLabel*>())
        EXPECT_TRUE(paintsAsTyped(*label)) << label->text().toStdString();
    EXPECT_EQ(test::ListPopover::lines(hits[0])[1], "<b>粗</b>念头");

    app.showIdeaRows("标题", {{"<b>粗</b>念头", "说明", nullptr}});
    test::ListPopover list(app.ideaPopover);
    auto rows = list.rows<IdeaButton>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(shownTip(rows[0]->toolTip()).toStdString(), "<b>粗</b>念头");
}

// A button or row titled with the user's text shows its "&" and takes no keyboard mnemonic
// from it: Alt with the letter after the "&" presses nothing.
TEST(PlainText, TitlesOfButtonsShowTheirAmpersandAndMarkNoKey) {
    const std::string marked = "Q&A 笔记.bin", unmarked = "QA 笔记.bin";
    using Buttons = std::pair<QAbstractButton*, QAbstractButton*>;
    struct Case {
        const char* what;
        // Shows the buttons titled `marked` and `unmarked`, in this order, as the user meets
        // them in the launched App.
        std::function<Buttons(test::LibraryFixture&)> show;
    };
    const std::vector<Case> cases = {
        {"materials panel's attachment rows",
         [&](test::LibraryFixture& x) -> Buttons {
             Record& record = x.add("图", Date{50});
             record.roots[0].attachments =
                 std::vector<Attachment>{{Uuid::random(), marked, "A.bin", false},
                                         {Uuid::random(), unmarked, "B.bin", false}};
             App& app = x.launch();
             app.window->show();
             app.openMaterials(record.roots[0].id);
             const QList<QPushButton*> names =
                 app.materialsController->files->findChildren<QPushButton*>("name");
             return {names.at(0), names.at(1)};
         }},
        {"sidebar's record rows",
         [&](test::LibraryFixture& x) -> Buttons {
             x.add("一", Date{50}); // open, in its own weight: the two rows are not
             const Uuid first = x.add(marked, Date{50}).id;
             x.add(unmarked, Date{50});
             App& app = x.launch();
             app.window->show();
             Buttons shown;
             for (RecordButton* row : x.rows())
                 (row->record == first ? shown.first : shown.second) = row;
             return shown;
         }},
        {"bin's rows",
         [&](test::LibraryFixture& x) -> Buttons {
             x.add("一", Date{50});
             for (const auto& [file, title] : {std::pair{"A.json", marked}, {"B.json", unmarked}})
                 x.binFile(file, encodeRecord(Record(Uuid::random(), title, Forest{Thought("根")},
                                                     Date{100}, std::nullopt)));
             App& app = x.launch();
             app.window->show();
             app.showTrash(nullptr);
             const std::vector<DeletedRecordButton*> rows = x.rows<DeletedRecordButton>();
             return {rows.at(0), rows.at(1)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LibraryFixture x;
        const auto [withAmpersand, without] = c.show(x);
        ASSERT_TRUE(withAmpersand && without);
        // The "&" shows, once: the title reaches further by what an "&" adds to it as typed.
        const QFontMetrics metrics = withAmpersand->fontMetrics();
        const int added = metrics.horizontalAdvance(QString::fromStdString(marked)) -
                          metrics.horizontalAdvance(QString::fromStdString(unmarked));
        ASSERT_GT(added, 2);
        EXPECT_NEAR(inkRight(withAmpersand) - inkRight(without), added, 2);

        QWidget* window = withAmpersand->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // A mnemonic presses its button at once and clicks it a moment later.
        QSignalSpy pressed(withAmpersand, &QAbstractButton::pressed);
        QTest::keyClick(window, Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(pressed.count(), 0);
    }
}
