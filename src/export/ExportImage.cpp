/*
 * Turns an export layout into PNG bytes and supplies the text measure that layout uses.
 * exportLayout hands ExportLayout a measure built on exportTextHeight with the regular card font,
 * and ExportLayout sizes every card from it. exportPng then checks the pixel size, paints all
 * links, then all cards over them, at a scale of 2, and encodes the bitmap. Measuring and drawing
 * both pass the text through withLineBreaks and layOutLines at textWidth, so a card's lines wrap
 * at the same width its height was measured at.
 */
#include "export/ExportImage.hpp"

#include "editor/Appearance.hpp"
#include "model/Error.hpp"
#include "platform/QtGeometry.hpp"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace pondril {

namespace m = exportMetrics;

namespace {

// Height of the text box the cards are measured in.
constexpr double measureBoxHeight = 100000;

// The two control points sit 24 points right of the start and 24 points left of the end, each at
// its own end's height, so every curve leaves the parent card and enters the child card
// horizontally.
void drawLink(QPainter& painter, const ExportLink& link) {
    QPainterPath path(toQt(link.start));
    path.cubicTo(QPointF(link.start.x + 24, link.start.y), QPointF(link.end.x - 24, link.end.y),
                 toQt(link.end));
    painter.drawPath(path);
}

void drawCard(QPainter& painter, const ExportCard& card, const QFont& rootFont, const QFont& font) {
    static const QColor rootFill = QColor::fromRgbF(0.90f, 0.96f, 0.92f, 1.0f);
    static const QColor fill = QColor::fromRgbF(0.965f, 0.965f, 0.965f, 1.0f);
    static const QColor ink = QColor::fromRgbF(0.15f, 0.15f, 0.15f, 1.0f);
    QRectF rect = toQt(card.rect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(card.root ? rootFill : fill);
    painter.drawRoundedRect(rect, 9, 9);

    // The text box is the card minus 14 points on each side and 12 on top and bottom, so a
    // 240-point card leaves 212 points of text width.
    QRectF inset = rect.adjusted(m::textInsetX, m::textInsetY, -m::textInsetX, -m::textInsetY);
    QTextLayout layout(withLineBreaks(QString::fromStdString(card.text)),
                       card.root ? rootFont : font);
    layOutLines(layout, m::textWidth, inset.height());
    painter.save();
    painter.setClipRect(inset); // what does not fit is cut off at the inset's edge
    painter.setPen(ink);
    layout.draw(&painter, inset.topLeft());
    painter.restore();
}

} // namespace

QFont exportFont(QFont::Weight weight) {
    return systemFont(14, weight);
}

double exportTextHeight(const std::string& text, const QFont& font) {
    QTextLayout layout(withLineBreaks(QString::fromStdString(text)), font);
    return layOutLines(layout, m::textWidth, measureBoxHeight);
}

double exportTextHeight(const std::string& text) {
    return exportTextHeight(text, exportFont());
}

ExportLayout exportLayout(const Forest& roots) {
    QFont font = exportFont();
    // The lambda holds `font` by reference; this is sound because the ExportLayout constructor
    // calls the measure only while it runs.
    return ExportLayout(roots,
                        [&font](const std::string& text) { return exportTextHeight(text, font); });
}

QByteArray exportPng(const ExportLayout& layout) {
    const ExportPixelSize pixels = layout.pixelSize(); // code 1, before any allocation
    QImage image(pixels.width, pixels.height, QImage::Format_ARGB32_Premultiplied);
    // A null image means the bitmap could not be allocated; nothing has been drawn yet.
    if (image.isNull())
        throw Error::pondril(2, "无法创建图片。请缩小导出范围后重试。");
    image.fill(Qt::white);
    {
        QPainter painter;
        if (!painter.begin(&image))
            throw Error::pondril(2, "无法创建图片。请缩小导出范围后重试。");
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Layout points become two pixels each, matching exportPixelSize; a minimal 304 × 112
        // canvas fills a 608 × 224 bitmap.
        painter.scale(2, 2);

        painter.setPen(QPen(QColor::fromRgbF(0.70f, 0.81f, 0.75f, 1.0f), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Links go first so the cards painted next cover their ends.
        for (const ExportLink& link : layout.links)
            drawLink(painter, link);

        const QFont rootFont = exportFont(QFont::Medium);
        const QFont font = exportFont();
        for (const ExportCard& card : layout.cards)
            drawCard(painter, card, rootFont, font);
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // An empty result counts as failure even when the writer reports success.
    if (!writer.write(image) || bytes.isEmpty())
        throw Error::pondril(3);
    return bytes;
}

} // namespace pondril
