#pragma once

#include <QColor>
#include <QList>
#include <QRectF>

class QFont;
class QPainter;

namespace pondril {

// Text on the map at every magnification. Glyphs only a few pixels high can't be read, and
// over a whole fitted map they cost more to draw than everything else; there a bar in the
// text's colour stands in for each line, as long as the line, so a card still shows that it
// holds text and how much.

// The font's glyph size in points: its pixel size, as the map's fonts are given.
qreal glyphSize(const QFont& font);

// Whether glyphs `size` points high are drawn as glyphs at `levelOfDetail` (device pixels per
// point), rather than as bars.
bool glyphsReadable(qreal size, qreal levelOfDetail);

// Draws the stand-in of a line of text in glyphs `size` points high: a light bar over the
// line's extent (relative to `origin`), in the middle of its height.
void drawLineBar(QPainter& painter, const QRectF& line, QPointF origin, qreal size,
                 const QColor& color);
// The same for each of the lines.
void drawLineBars(QPainter& painter, const QList<QRectF>& lines, QPointF origin, qreal size,
                  const QColor& color);

} // namespace pondril
