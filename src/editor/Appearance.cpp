#include "editor/Appearance.hpp"

#include <QApplication>

namespace pondril {

QFont systemFont(qreal pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    QStringList families{font.family(), "Noto Sans CJK SC"};
    font.setFamilies(families);
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

} // namespace pondril
