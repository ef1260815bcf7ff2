#pragma once

#include <QString>

namespace pondril {

// A tool tip that shows `text` as typed. Qt takes a tip that looks like markup for rich text,
// so a title such as "<b>粗" would lose its tag and turn bold.
QString plainToolTip(const QString& text);

} // namespace pondril
