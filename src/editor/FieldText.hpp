#pragma once

#include <QString>

namespace pondril {

// A node's text field holds one line of plain text. These functions map between the stored
// text, which may hold line breaks (imported maps), and the line its editor shows.

// The text as the one-line editor shows it: every line-break character becomes a space, one
// for one, so positions in the shown line are positions in the stored text.
QString shownLine(const QString& stored);

// Text pasted or dropped into a field: each run of tabs and line breaks becomes one space.
QString pastedLine(const QString& text);

// The stored text after the shown line changed from `before` to `after`. Only the part the
// user changed is replaced; line breaks outside it stay. `before` is `shownLine(stored)`.
QString editedText(const QString& stored, const QString& before, const QString& after);

} // namespace pondril
