#include "platform/PastedText.hpp"

#include <QMimeData>
#include <QTextDocumentFragment>

namespace pondril {

QString pastedPlainText(const QMimeData* data) {
    if (!data)
        return {};
    if (data->hasText())
        return data->text();
    if (!data->hasHtml())
        return {};
    // Parsing builds no layout, so no picture is loaded; each one leaves an object mark.
    QString text = QTextDocumentFragment::fromHtml(data->html()).toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

QMimeData* plainTextData(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

} // namespace pondril
