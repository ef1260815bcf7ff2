#pragma once

#include "export/ExportLayout.hpp"

#include <QByteArray>
#include <QFont>

#include <string>

// Measuring and drawing of the exported picture with Qt's text engine.
namespace pondril {

// The 14-pixel system font of the cards.
QFont exportFont(QFont::Weight weight = QFont::Normal);

// The height of `text` word-wrapped at 212 points in `font`, by default the regular card font;
// its line feeds break lines.
double exportTextHeight(const std::string& text, const QFont& font);
double exportTextHeight(const std::string& text);

// The layout of `roots` measured with exportTextHeight.
ExportLayout exportLayout(const Forest& roots);

// The layout drawn at twice its size on white and encoded as PNG. Throws code 1 when the
// picture would be too large (checked before anything is allocated), code 2 when the bitmap
// cannot be made and code 3 when encoding yields nothing.
QByteArray exportPng(const ExportLayout& layout);

} // namespace pondril
