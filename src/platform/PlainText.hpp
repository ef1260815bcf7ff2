#pragma once

#include <QString>

namespace pondril {

// A tool tip that shows `text` as typed. Qt takes a tip that looks like markup for rich text,
// so a title such as "<b>粗" would lose its tag and turn bold.
QString plainToolTip(const QString& text);

// A button, action or menu title that shows `text` as typed. Qt takes an "&" in such a title
// for the marker of a keyboard mnemonic: it hides it, underlines the next letter and lets
// Alt with that letter press the button. Each "&" doubled is shown once and marks nothing.
QString plainTitle(const QString& text);

} // namespace pondril
