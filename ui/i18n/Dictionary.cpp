/*
 * Finds texts in nested JSON by dotted path. The getters share one walk from the root, a step per
 * path part, and then convert what it reached, so a value of the wrong type comes out empty.
 */
#include "ui/i18n/Dictionary.h"

#include <QJsonArray>

namespace tamrel::ui {

Dictionary::Dictionary(QJsonObject texts, QString lang) : m_texts(std::move(texts)), m_lang(std::move(lang)) {}

QJsonValue Dictionary::valueAt(const QString& path) const
{
    QJsonValue current = m_texts;
    for (const QStringView part : QStringView(path).split(u'.')) {
        if (!current.isObject())
            return {};
        current = current.toObject().value(part);
    }
    return current;
}

QString Dictionary::text(const QString& path) const
{
    return valueAt(path).toString();
}

QStringList Dictionary::list(const QString& path) const
{
    QStringList texts;
    const QJsonArray entries = valueAt(path).toArray();
    // An entry that is not a string becomes an empty text, so positions stay as in the JSON.
    for (const QJsonValue& entry : entries)
        texts.append(entry.toString());
    return texts;
}

QJsonObject Dictionary::record(const QString& path) const
{
    return valueAt(path).toObject();
}

bool Dictionary::contains(const QString& path) const
{
    return !valueAt(path).isUndefined();
}

} // namespace tamrel::ui
