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

// A window title that shows `text` as typed. Qt takes "[*]" in a window title for the place of
// the unsaved-changes mark and drops it; "[*][*]" is shown as one "[*]".
QString plainWindowTitle(const QString& text);

} // namespace pondril
