/*
 * Checks how the canvas draws node text by rendering each field's frame into an image and reading
 * its pixels. One test compares the font faces and the amount of ink of a root and its child; the
 * other measures how far apart wrapped lines are, using the first row of each inked band. Each
 * test clears the selection and calls highlight before drawing.
 */
#include "MapFixture.hpp"

#include "editor/NodeField.hpp"

#include <QFontInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

// A field as the canvas draws it, at its own size.
QImage drawn(App& app, const NodeField& field) {
    const QRectF frame = field.frame();
    QImage image(frame.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The field's scene frame is mapped onto the whole image, so image pixel (0,0) is the frame's
    // top-left corner.
    app.canvas->render(&painter, QRectF(QPointF(), frame.size()), frame);
    painter.end();
    return image;
}

bool dark(const QImage& image, int x, int y) {
    // A pixel counts as ink when its lightness is below 128 of 255, so antialiased edges lighter
    // than mid-grey are left out.
    return image.pixelColor(x, y).lightness() < 128;
}

int inkOf(App& app, const NodeField& field) {
    const QImage image = drawn(app, field);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += dark(image, x, y);
    return ink;
}

// The first pixel row of each run of rows that hold ink.
std::vector<int> inkRuns(const QImage& image) {
    std::vector<int> starts;
    bool inRun = false;
    for (int y = 0; y < image.height(); ++y) {
        bool any = false;
        for (int x = 0; x < image.width() && !any; ++x)
            any = dark(image, x, y);
        if (any && !inRun)
            starts.push_back(y);
        // A blank row ends the current run, so the next inked row starts a new one.
        inRun = any;
    }
    return starts;
}

} // namespace

TEST(NodeText, ARootIsDrawnInTheMediumFaceAndAChildInTheRegular) {
    MapFixture x;
    App& app = x.open({x.node("念头念头 idea", {Thought("念头念头 idea")})});
    app.selectedIDs.clear();
    app.highlight();
    ASSERT_EQ(app.fields.size(), 2u);
    const NodeField* root = nullptr;
    const NodeField* child = nullptr;
    for (const auto& [id, field] : app.fields)
        (id == x.id["念头念头 idea"] ? root : child) = field;
    ASSERT_TRUE(root && child);

    // The face itself, not a regular one standing in for it.
    EXPECT_EQ(QFontInfo(root->font()).styleName().toStdString(), "Medium");
    EXPECT_EQ(QFontInfo(child->font()).styleName().toStdString(), "Regular");
    const int rootInk = inkOf(app, *root), childInk = inkOf(app, *child);
    EXPECT_GT(childInk, 50);
    // The Medium root must carry more than 10% more ink than its child: a child with 200 dark
    // pixels needs a root with more than 220.
    EXPECT_GT(rootInk, childInk * 11 / 10) << rootInk << " " << childInk;
}

TEST(NodeText, WrappedLinesAreAsFarApartAsInPictures) {
    // A flat stroke a character: each line's ink is one thin run of rows.
    const std::string strokes = [] {
        std::string text;
        for (int i = 0; i < 20; ++i)
            text += "一";
        return text;
    }();
    MapFixture x;
    App& app = x.open({x.node(strokes)});
    app.selectedIDs.clear();
    app.highlight();
    const std::vector<int> lines = inkRuns(drawn(app, *app.fields.at(x.id[strokes])));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1] - lines[0], 19);
}
