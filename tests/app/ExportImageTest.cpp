/*
 * Tests exportLayout, which turns a forest of Thoughts into cards, links and a size in points, and
 * exportPng, which draws that layout as a PNG at twice its size. The pixel helpers double layout
 * coordinates to read the image. Card height follows exportTextHeight, with text wrapped at 212
 * points, 28 added and a minimum of 48. Pictures past the pixel limits throw an Error with code 1.
 */
#include "export/ExportImage.hpp"
#include "model/Error.hpp"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace pondril;

namespace {

QImage decoded(const QByteArray& png) {
    // The bytes must start with the PNG signature before they are decoded.
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    return QImage::fromData(png, "PNG");
}

// The pixel at a point of the layout, which is drawn at twice its size.
QColor at(const QImage& image, double x, double y) {
    // Coordinates are truncated after doubling, so (32.5, 67.5) reads pixel (65, 135).
    return image.pixelColor(static_cast<int>(2 * x), static_cast<int>(2 * y));
}

// Each channel must be within 1.5 of value × 255 and fully opaque; for example 0.90 gives 229.5,
// so 228 to 231 pass.
bool near(const QColor& c, double r, double g, double b) {
    auto close = [](int channel, double value) {
        return std::abs(channel - value * 255) <= 1.5;
    };
    return close(c.red(), r) && close(c.green(), g) && close(c.blue(), b) && c.alpha() == 255;
}

// It returns `depth` "link" nodes above one leaf, built bottom-up, so chain(0) is just the leaf
// and chain(40) is 41 cards in a row.
Thought chain(int depth) {
    Thought t("leaf");
    for (int d = depth; d > 0; --d) {
        Thought parent("link");
        parent.children = {t};
        t = parent;
    }
    return t;
}

// It returns the thrown Error's code, also checking its message, or 0 if the export succeeds.
int refusal(const ExportLayout& layout) {
    try {
        exportPng(layout);
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "这张图太大，请选择一个分支再导出，以保证文字清晰。");
        return error.code();
    }
    return 0;
}

} // namespace

TEST(ExportImage, EmptyMapIsAWhitePictureAtTwiceTheMinimumCanvas) {
    QImage image = decoded(exportPng(exportLayout({})));
    // The minimum canvas is 304 × 112 points: one 240 × 48 card with a 32-point margin all round.
    ASSERT_EQ(image.size(), QSize(608, 224));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), qRgba(255, 255, 255, 255)) << x << "," << y;
}

TEST(ExportImage, RootWithTwoChildrenIsLaidOutAndDrawnInItsColours) {
    Thought root("Plan");
    root.children = {Thought("draft"), Thought("review")};
    ExportLayout layout = exportLayout({root});
    ASSERT_EQ(layout.cards.size(), 3u);
    // Children sit at x = 32 + 240 + 46 = 318, at y 32 and 102 with a 22-point gap. Their span
    // 32–150 centres at 91, so the root's y is 91 − 24 = 67. Links start at the root's right
    // middle, (272, 91).
    EXPECT_EQ(layout.cards[0].rect, (Rect{32, 67, 240, 48}));
    EXPECT_EQ(layout.cards[1].rect, (Rect{318, 32, 240, 48}));
    EXPECT_EQ(layout.cards[2].rect, (Rect{318, 102, 240, 48}));
    ASSERT_EQ(layout.links.size(), 2u);
    EXPECT_EQ(layout.links[0].start, (Point{272, 91}));
    EXPECT_EQ(layout.links[1].start, (Point{272, 91}));
    // Width 558 + 32 = 590 and height 150 + 32 = 182.
    EXPECT_EQ(layout.size, (ExportSize{590, 182}));

    QImage image = decoded(exportPng(layout));
    ASSERT_EQ(image.size(), QSize(1180, 364));
    // These points are the background, the root's fill and a child's grey fill.
    EXPECT_TRUE(near(at(image, 10, 10), 1, 1, 1));
    EXPECT_TRUE(near(at(image, 36, 91), 0.90, 0.96, 0.92))
        << at(image, 36, 91).name().toStdString();
    EXPECT_TRUE(near(at(image, 322, 56), 0.965, 0.965, 0.965));
    // Rounded corners: the card's very corner stays white.
    EXPECT_TRUE(near(at(image, 32.5, 67.5), 1, 1, 1));
    // The middle of the first link's curve is drawn in the link colour.
    QColor link = at(image, 295, 73.5);
    EXPECT_LT(link.red(), 240);
    EXPECT_GT(link.green(), link.red());

    // Each card's text is drawn in dark ink inside its inset.
    for (const ExportCard& card : layout.cards) {
        int dark = 0;
        // The inset is 12 from the top and 14 from each side. Half-point steps hit every device
        // pixel.
        for (double y = card.rect.y + 12; y < card.rect.y + 36; y += 0.5)
            for (double x = card.rect.x + 14; x < card.rect.x + 226; x += 0.5)
                dark += at(image, x, y).lightness() < 100;
        EXPECT_GT(dark, 10) << card.text;
    }
}

// 212 is the card width 240 less 14 on each side.
TEST(ExportImage, TextIsMeasuredWrappedAt212) {
    double oneLine = exportTextHeight("draft");
    EXPECT_GT(oneLine, 10);
    EXPECT_LT(oneLine, 20);

    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "garden ";
    std::string chinese;
    for (int i = 0; i < 60; ++i)
        chinese += "念";
    // A single 120-character word with no break opportunity must still wrap.
    std::string oneWord(120, 'x');
    for (const std::string& text : {words, chinese, oneWord}) {
        double h = exportTextHeight(text);
        EXPECT_GT(h, 2.5 * oneLine) << text;
        Thought node(text);
        ExportLayout layout = exportLayout({node});
        EXPECT_EQ(layout.cards[0].rect.height, std::ceil(h) + 28) << text;
    }
}

// Dark pixels inside a card's text inset, and the runs of pixel rows that hold any: one run a
// line of text.
struct Ink {
    int pixels = 0;
    int lines = 0;
};
// It scans each device pixel row inside the inset, counting pixels darker than lightness 128. A
// new line is counted each time an inked row follows an empty one.
Ink inkOf(const QImage& image, const ExportCard& card) {
    Ink ink;
    bool inLine = false;
    for (int y = int(2 * (card.rect.y + 12)); y < int(2 * (card.rect.y + card.rect.height - 12));
         ++y) {
        int row = 0;
        for (int x = int(2 * (card.rect.x + 14)); x < int(2 * (card.rect.right() - 14)); ++x)
            row += image.pixelColor(x, y).lightness() < 128;
        ink.pixels += row;
        if (row > 0 && !inLine)
            ++ink.lines;
        inLine = row > 0;
    }
    return ink;
}

TEST(ExportImage, LinesMeasureUnder20AndLineFeedsBreakThem) {
    const double line = exportTextHeight("draft");
    EXPECT_LT(line, 20);
    const struct {
        const char* text;
        int lines;
    } cases[] = {{"念头", 1}, {"draft", 1}, {"第一行\n第二行", 2}, {"a\r\nb", 2}, {"a\n\nb", 3}};
    for (const auto& c : cases) {
        // Exact equality: the height is a whole number of one-line heights.
        EXPECT_EQ(exportTextHeight(c.text), c.lines * line) << c.text;
        Thought root(c.text);
        ExportLayout layout = exportLayout({root});
        // One line under 20 gives at most 20 + 28, so the card stays at its 48 minimum.
        EXPECT_EQ(layout.cards[0].rect.height, std::max(48.0, std::ceil(c.lines * line) + 28))
            << c.text;
    }

    // A one-line Chinese root is a minimum card on a minimum canvas.
    QImage single = decoded(exportPng(exportLayout({Thought("念头")})));
    EXPECT_EQ(single.size(), QSize(608, 224));

    // Two lines drawn as two, not run together.
    ExportLayout twoLines = exportLayout({Thought("第一行\n第二行")});
    QImage picture = decoded(exportPng(twoLines));
    EXPECT_EQ(inkOf(picture, twoLines.cards[0]).lines, 2);
}

TEST(ExportImage, RootTextIsDrawnHeavierThanItsChildren) {
    Thought root("念头念头 idea");
    root.children = {Thought("念头念头 idea")};
    ExportLayout layout = exportLayout({root});
    QImage image = decoded(exportPng(layout));
    Ink rootInk = inkOf(image, layout.cards[0]), childInk = inkOf(image, layout.cards[1]);
    EXPECT_EQ(rootInk.lines, 1);
    // The same text in the root needs more than 10% more dark pixels than in the child.
    EXPECT_GT(rootInk.pixels, childInk.pixels * 11 / 10)
        << rootInk.pixels << " " << childInk.pixels;
    // Both are measured in the regular face, so the cards are the same.
    EXPECT_EQ(layout.cards[0].rect.height, layout.cards[1].rect.height);
}

TEST(ExportImage, ChineseTextIsSetInTheCjkFont) {
    QTextLayout layout(QStringLiteral("念头 idea"), exportFont());
    layout.beginLayout();
    layout.createLine().setLineWidth(212);
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    EXPECT_TRUE(families.contains("Noto Sans CJK SC")) << families.join(",").toStdString();
}

TEST(ExportImage, EmojiAreDrawnInColour) {
    // Faces and hearts, which a black-outline fallback font also has, and one only the colour
    // font has.
    for (const char* emoji : {"😀", "❤️", "🎉"}) {
        ExportLayout layout = exportLayout({Thought(std::string("庆祝 ") + emoji)});
        QImage image = decoded(exportPng(layout));
        const ExportCard& card = layout.cards[0];
        int coloured = 0;
        for (int y = int(2 * card.rect.y); y < int(2 * (card.rect.y + card.rect.height)); ++y)
            for (int x = int(2 * card.rect.x); x < int(2 * card.rect.right()); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only bright, strongly saturated pixels count as colour, and black-outline glyphs
                // give none.
                coloured += pixel.hsvSaturationF() > 0.5 && pixel.valueF() > 0.5;
            }
        EXPECT_GT(coloured, 50) << emoji;
    }
}

TEST(ExportImage, PicturesOverThePixelLimitsAreRefused) {
    QImage deepest = decoded(exportPng(exportLayout({chain(40)})));
    // 41 cards and 40 gaps: 64 + 41 × 240 + 40 × 46 = 11744 points, which is 23488 pixels.
    EXPECT_EQ(deepest.size(), QSize(23488, 224));
    // One more link adds 286 points, giving 24060 pixels wide, over the limit.
    EXPECT_EQ(refusal(exportLayout({chain(41)})), 1);
    // 23488 × 2564 pixels: both sides within 24000, the whole over 60,000,000.
    EXPECT_EQ(refusal(exportLayout(Forest(16, chain(40)))), 1);
}
