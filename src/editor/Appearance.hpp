#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QTextLayout;

namespace pondril {

// The few platform looks the window and the map share: the system font at a pixel size, and
// the label colours. The system font is Noto Sans CJK SC, named on every machine: it covers
// Chinese and Latin alike and has the medium weight that root nodes are drawn in; emoji are
// drawn from Noto Color Emoji.
QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// The pitch of the lines of wrapped text, on the map and in exported pictures: the CJK font's
// own line (20.3 points at 14) would make every one-line card a point too tall.
inline constexpr qreal textLineHeight = 19;

// `text` with its line feeds (and carriage returns) as the line separators the text layout
// breaks at; it would run the lines together otherwise.
QString withLineBreaks(const QString& text);

// Lays `layout` out word-wrapped at `width`, one line every textLineHeight, up to the line that
// starts at or beyond `limit`. Returns the height of the lines that fit wholly within `limit`.
qreal layOutLines(QTextLayout& layout, qreal width, qreal limit);

// Text laid out by layOutLines once and kept as its positioned glyphs, which cost no more to
// hold or to paint again than a static text.
struct TextLines {
    QList<QGlyphRun> runs;
    QSizeF size;         // the widest line, and the lines' height
    QList<QRectF> lines; // each line's text, textLineHeight high, from the top of the first
    void draw(QPainter& painter, QPointF origin) const;
};
TextLines textLines(const QString& text, const QFont& font, qreal width);

inline QColor labelColor() {
    return QColor::fromRgbF(0, 0, 0, 0.85f);
}
inline QColor secondaryLabelColor() {
    return QColor::fromRgbF(0, 0, 0, 0.5f);
}
inline QColor placeholderColor() {
    return QColor::fromRgbF(0, 0, 0, 0.25f);
}
inline QColor calibratedWhite(float level) {
    return QColor::fromRgbF(level, level, level, 1.0f);
}
inline QColor systemRed() {
    return QColor::fromRgbF(1.0f, 0.23f, 0.19f, 1.0f);
}
// The background of a list row or a text box, over the popover's own background.
inline QColor controlBackgroundColor() {
    return Qt::white;
}
inline QColor popoverBackgroundColor() {
    return calibratedWhite(0.93f);
}
// The selected-content background, used by the rubber band.
inline QColor selectionColor() {
    return QColor::fromRgbF(0.0f, 0.39f, 0.88f, 1.0f);
}

// A colour as a style-sheet value, its alpha replaced by `alpha` when one is given.
inline QString cssColor(const QColor& color, double alpha = -1) {
    return QString("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha < 0 ? color.alphaF() : alpha);
}

// The style sheet of a borderless push button: `tint` text on `background` with rounded
// corners, `pressed` behind it while pressed. A disabled one fades to a third of its tint and
// half of its background, as the platform's disabled controls do. `extra` adds declarations
// (padding, alignment) to every state.
QString buttonStyle(const QColor& tint, const QColor& background, int cornerRadius,
                    const QString& extra = {}, const QColor& pressed = QColor());

} // namespace pondril
