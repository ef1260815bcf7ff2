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

// The dark pixels of a field as the canvas draws it, at its own size.
int inkOf(App& app, const NodeField& field) {
    const QRectF frame = field.frame();
    QImage image(frame.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    app.canvas->render(&painter, QRectF(QPointF(), frame.size()), frame);
    painter.end();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 128;
    return dark;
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
    EXPECT_GT(rootInk, childInk * 11 / 10) << rootInk << " " << childInk;
}
