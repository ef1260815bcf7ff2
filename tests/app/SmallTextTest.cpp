// Node text at every magnification: glyphs where they can be read, a bar for each line below.
#include "MapFixture.hpp"

#include "editor/BadgeItem.hpp"
#include "editor/MapItems.hpp"
#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "materials/NodeDetailButton.hpp"

#include <QGraphicsScene>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace pondril;
using pondril::test::MapFixture;

namespace {

// The node text's dark grey over a card's light background, drawn as glyphs or bars.
bool textInk(const QColor& c) {
    return c.lightness() < 190;
}

// The fold badge's green.
bool badgeInk(const QColor& c) {
    return c.green() > c.red() + 25 && c.green() < 225;
}

template <typename Ink> bool anyInk(const QImage& image, const QRect& area, Ink ink) {
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (ink(image.pixelColor(x, y)))
                return true;
    return false;
}

// A card at `scale` (device pixels per point), alone on white.
QImage drawnAt(App& app, const NodeField& field, double scale) {
    const QRectF frame = field.frame();
    QImage image((frame.size() * scale).toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    app.canvas->render(&painter, QRectF(QPointF(), frame.size() * scale), frame);
    painter.end();
    return image;
}

// The runs of rows that hold text ink, as [first, last] rows.
std::vector<std::pair<int, int>> inkRows(const QImage& image) {
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        bool any = anyInk(image, QRect(0, y, image.width(), 1), textInk);
        if (!any)
            continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    return runs;
}

// The first and last columns of text ink within the rows.
std::pair<int, int> inkColumns(const QImage& image, std::pair<int, int> rows) {
    int first = image.width(), last = -1;
    for (int y = rows.first; y <= rows.second; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (textInk(image.pixelColor(x, y))) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// Whether every column from the first to the last text ink of the rows holds ink: a bar does;
// glyphs leave the gaps of the spaces between words.
bool unbroken(const QImage& image, std::pair<int, int> rows) {
    const auto [first, last] = inkColumns(image, rows);
    for (int x = first; x <= last; ++x)
        if (!anyInk(image, QRect(x, rows.first, 1, rows.second - rows.first + 1), textInk))
            return false;
    return true;
}

} // namespace

TEST(SmallText, AMapFittedBelowTwentyPercentShowsTextInEveryCard) {
    // 55 nodes: a root, 17 branches of 2 leaves, two leaf branches and a folded branch.
    MapFixture x;
    Forest branches;
    for (int i = 0; i < 17; ++i) {
        const std::string name = "分支 " + std::to_string(i);
        branches.push_back(x.node(name, {x.node(name + " 甲"), x.node(name + " 乙 idea")}));
    }
    branches.push_back(x.node("叶"));
    branches.push_back(x.node("Leaf"));
    branches.push_back(x.node("收起的分支", {x.node("藏起")}, true));
    branches.back().children.push_back(Thought("也藏起"));
    branches[3].children[0].text = "一个很长的念头，长到在卡片里折成两行也放不下";
    App& app = x.open({x.node("中心念头", std::move(branches))});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window.data()));
    ASSERT_EQ(app.fields.size(), 55u);

    app.fitMap();
    ASSERT_LT(app.scroll->magnification(), 0.2);
    ASSERT_GT(app.scroll->magnification(), 0.1);
    const QImage shot = app.scroll->viewport()->grab().toImage();
    const QTransform toShot = app.scroll->viewportTransform();
    for (const auto& [id, field] : app.fields) {
        // The text area, clear of the card's border.
        const QRect area = toShot.mapRect(field->frame().adjusted(6, 8, -6, -8))
                               .toAlignedRect()
                               .adjusted(1, 1, -1, -1);
        ASSERT_TRUE(shot.rect().contains(area)) << field->stringValue().toStdString();
        EXPECT_TRUE(anyInk(shot, area, textInk)) << field->stringValue().toStdString();
    }
    int badges = 0;
    for (QGraphicsItem* item : app.canvas->items())
        if (item->type() == map_item::BadgeType) {
            ++badges;
            const QRectF frame = static_cast<BadgeItem*>(item)->frame();
            EXPECT_TRUE(anyInk(shot, toShot.mapRect(frame).toAlignedRect(), badgeInk));
        }
    EXPECT_EQ(badges, 1);
    // Each node's materials title and microphone keep their place as bars in the button tint.
    int buttons = 0;
    for (QGraphicsItem* item : app.canvas->items())
        if (item->type() == map_item::DetailButtonType && item->isVisible()) {
            ++buttons;
            const QRectF frame = item->sceneBoundingRect();
            const auto tinted = [](const QColor& c) {
                return c.lightness() < 225;
            };
            EXPECT_TRUE(anyInk(shot, toShot.mapRect(frame).toAlignedRect(), tinted))
                << static_cast<NodeDetailButton*>(item)->title().toStdString();
        }
    EXPECT_GT(buttons, 0);
}

TEST(SmallText, EachLineIsABarAsLongAsTheLineWhereGlyphsAreTooSmall) {
    MapFixture x;
    // Two wrapped lines of words: spaces part the glyphs, never a bar.
    App& app = x.open({x.node("ab cd ef gh ij kl mn op qr st uv wx yz ab cd ef gh ij kl")});
    NodeField& field = *app.fields.at(app.roots[0].id);
    app.selectedIDs.clear();
    app.highlight();

    // The lines as glyphs at full size: where each is, and how long.
    const QImage full = drawnAt(app, field, 1.0);
    const auto lines = inkRows(full);
    ASSERT_EQ(lines.size(), 2u);

    struct Case {
        double scale;
        bool bars;
    };
    for (const Case c : {Case{0.1, true}, Case{0.18, true}, Case{0.25, true}, Case{0.35, false},
                         Case{0.5, false}, Case{1.0, false}}) {
        SCOPED_TRACE(c.scale);
        const QImage image = drawnAt(app, field, c.scale);
        const auto rows = inkRows(image);
        if (c.scale >= 0.18) // at 10% two bars 2 pixels apart may touch
            ASSERT_EQ(rows.size(), 2u);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(unbroken(image, rows.front()), c.bars);
        if (!c.bars || rows.size() != lines.size())
            continue;
        const double pixel = 1.5; // the rounding of a scaled edge, and its antialiasing
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto [left, right] = inkColumns(image, rows[i]);
            const auto [fullLeft, fullRight] = inkColumns(full, lines[i]);
            EXPECT_NEAR(left, fullLeft * c.scale, pixel);
            EXPECT_NEAR(right + 1, (fullRight + 1) * c.scale, pixel);
            // In the middle of its line.
            const double middle = (rows[i].first + rows[i].second + 1) / 2.0;
            EXPECT_NEAR(middle, (lines[i].first + lines[i].second + 1) / 2.0 * c.scale, pixel);
        }
    }
}
