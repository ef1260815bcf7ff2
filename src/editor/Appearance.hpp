#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace pondril {

// The few platform looks the window and the map share: the system font at a pixel size, and
// the label colours. Chinese text falls back to Noto Sans CJK SC, so it never lands in a
// bitmap or serif fallback font.
QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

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

} // namespace pondril
