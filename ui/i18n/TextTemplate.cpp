/*
 * Fills placeholders in one pass from left to right, copying the stretch before each match and
 * then its value. Filled-in values are not scanned again, so braces inside them survive.
 */
#include "ui/i18n/TextTemplate.h"

#include <QRegularExpression>

namespace tamrel::ui {

QString fillTemplate(const QString& text, const QVariantMap& values)
{
    // \w would admit letters of every script; the placeholder names are ASCII only.
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QString filled;
    filled.reserve(text.size());
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        filled += QStringView(text).mid(last, match.capturedStart() - last);
        const QVariant value = values.value(match.captured(1));
        if (value.isValid() && !value.isNull())
            filled += value.toString();
        last = match.capturedEnd();
    }
    // Without a match `last` is still 0, and this copies the whole text.
    filled += QStringView(text).mid(last);
    return filled;
}

} // namespace tamrel::ui
