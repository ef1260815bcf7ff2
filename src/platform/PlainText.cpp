#include "platform/PlainText.hpp"

#include <QTextDocument>

namespace pondril {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped inside rich text that keeps the line unbroken, as a plain tip is.
    return "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>";
}

QString plainTitle(const QString& text) {
    QString title = text;
    return title.replace(u'&', QStringLiteral("&&"));
}

QString plainWindowTitle(const QString& text) {
    QString title = text;
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace pondril
