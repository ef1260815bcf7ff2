// Titles, file names and node texts that look like markup are shown as typed, never obeyed.
#include "LibraryFixture.hpp"
#include "ListPopover.hpp"
#include "MapFixture.hpp"

#include "aids/IdeaList.hpp"
#include "library/SearchResultButton.hpp"
#include "materials/MaterialsController.hpp"

#include "platform/PlainText.hpp"

#include <QLineEdit>
#include <QTextDocument>

#include <gtest/gtest.h>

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
