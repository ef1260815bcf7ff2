#pragma once

#include <QString>

class QMimeData;

namespace pondril {

// What a text field inserts from pasted or dropped data: plain text only. The data's own plain
// text when it has one, else the characters of its HTML with pictures left out; formatting is
// never kept and nothing the HTML points at is loaded. Empty when the data holds no text.
QString pastedPlainText(const QMimeData* data);

// Data for the pasteboard or a drag that offers `text` as plain text only.
QMimeData* plainTextData(const QString& text);

} // namespace pondril
