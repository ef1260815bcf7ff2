/*
 * Maps a node's stored text to and from its one-line editor. Line breaks show as spaces one for
 * one, pasted runs of tabs and breaks become one space, and an edit of the shown line is written
 * back into the stored text, keeping breaks outside the edited span.
 */
#include "editor/FieldText.hpp"

#include <QRegularExpression>

#include <algorithm>

namespace pondril {

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case '\n':
    case '\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

QString shownLine(const QString& stored) {
    QString line = stored;
    for (QChar& c : line)
        if (isLineBreak(c))
            c = u' ';
    return line;
}

QString pastedLine(const QString& text) {
    static const QRegularExpression breaks("[\\t\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]+");
    QString line = text;
    line.replace(breaks, " ");
    return line;
}

QString editedText(const QString& stored, const QString& before, const QString& after) {
    if (stored.size() != before.size())
        return after; // not the shown form of `stored`: nothing left to keep
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    // Capping the suffix at shorter minus prefix keeps the two matched ends from overlapping, so
    // mid() never gets a negative length.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // Example: stored "a\nb", before "a b", after "a xb" gives prefix 2 and suffix 1, so "a\n" +
    // "x" + "b" = "a\nxb".
    return stored.left(prefix) + after.mid(prefix, after.size() - prefix - suffix) +
           stored.right(suffix);
}

} // namespace pondril
