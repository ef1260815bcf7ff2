#include "editor/Appearance.hpp"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace pondril {

QFont systemFont(qreal pixelSize, QFont::Weight weight) {
    // Emoji come from the colour font before the system's other fallbacks, of which DejaVu
    // Sans draws the faces and hearts in black outline.
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

QString buttonStyle(const QColor& tint, const QColor& background, int cornerRadius,
                    const QString& extra, const QColor& pressed) {
    QString style = QString("QPushButton { border: none; color: %1; background: %2; "
                            "border-radius: %3px; %4 }")
                        .arg(cssColor(tint), cssColor(background))
                        .arg(cornerRadius)
                        .arg(extra);
    if (pressed.isValid())
        style += QString("QPushButton:pressed { background: %1; }").arg(cssColor(pressed));
    style +=
        QString("QPushButton:disabled { color: %1; background: %2; }")
            .arg(cssColor(tint, tint.alphaF() / 3), cssColor(background, background.alphaF() / 2));
    return style;
}

QString withLineBreaks(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    lines.replace(QChar('\n'), QChar::LineSeparator);
    lines.replace(QChar('\r'), QChar::LineSeparator);
    return lines;
}

qreal layOutLines(QTextLayout& layout, qreal width, qreal limit) {
    QTextOption option;
    // Like the platform's word wrapping: a word that fits no line breaks anywhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && y < limit;
         line = layout.createLine()) {
        line.setLineWidth(width);
        // The font's own line is taller than the pitch; the difference is taken evenly above
        // and below, so the glyphs sit in the middle of their line.
        const qreal trim = (line.ascent() + line.descent() - textLineHeight) / 2;
        line.setPosition(QPointF(0, y - trim));
        y += textLineHeight;
        if (y <= limit)
            height = y;
    }
    layout.endLayout();
    return height;
}

void TextLines::draw(QPainter& painter, QPointF origin) const {
    for (const QGlyphRun& run : runs)
        painter.drawGlyphRun(origin, run);
}

TextLines textLines(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    TextLines lines;
    const qreal height = layOutLines(layout, width, 1e6); // all of it
    lines.size = QSizeF(layout.boundingRect().width(), height);
    lines.runs = layout.glyphRuns();
    lines.lines.reserve(layout.lineCount());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.lines.append(
            QRectF(line.x(), i * textLineHeight, line.naturalTextWidth(), textLineHeight));
    }
    return lines;
}

} // namespace pondril
