#include "editor/SmallText.hpp"

#include <QFont>
#include <QFontInfo>
#include <QPainter>

namespace pondril {

namespace {
// Smaller glyphs are blots: a 14-point node text is drawn as glyphs from about 30 % up.
constexpr qreal smallestReadablePixels = 4;
// A bar is a little thinner than the glyphs and lighter than their strokes, which at these
// sizes blur to about that grey.
constexpr qreal barThickness = 0.55;
constexpr qreal barOpacity = 0.6;
} // namespace

qreal glyphSize(const QFont& font) {
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return QFontInfo(font).pixelSize();
}

bool glyphsReadable(qreal size, qreal levelOfDetail) {
    return size * levelOfDetail >= smallestReadablePixels;
}

void drawLineBar(QPainter& painter, const QRectF& line, QPointF origin, qreal size,
                 const QColor& color) {
    if (line.width() <= 0)
        return;
    QColor light = color;
    light.setAlphaF(color.alphaF() * barOpacity);
    const qreal thickness = size * barThickness;
    const QRectF bar(line.left(), line.center().y() - thickness / 2, line.width(), thickness);
    painter.fillRect(bar.translated(origin), light);
}

void drawLineBars(QPainter& painter, const QList<QRectF>& lines, QPointF origin, qreal size,
                  const QColor& color) {
    for (const QRectF& line : lines)
        drawLineBar(painter, line, origin, size, color);
}

} // namespace pondril
