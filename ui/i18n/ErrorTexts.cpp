/*
 * Finds the text for an error: an engine error is first turned into its key, then the key is
 * looked up in one of two dictionary tables, each with its own "error" entry as the fallback. If
 * that entry is missing too, the text is empty.
 */
#include "ui/i18n/ErrorTexts.h"

#include "ui/i18n/TextTemplate.h"

namespace tamrel::ui {

QString errorText(const Dictionary& dictionary, const QString& key)
{
    const QJsonObject errors = dictionary.record(QStringLiteral("errors"));
    const QJsonValue entry = errors.value(key);
    return entry.isString() ? entry.toString() : errors.value(QStringLiteral("error")).toString();
}

QString errorText(const Dictionary& dictionary, engine::EngineError error)
{
    return errorText(dictionary, engine::toKey(error));
}

QString sectionErrorText(const Dictionary& dictionary, const QString& key)
{
    const QJsonObject errors = dictionary.record(QStringLiteral("sectionErrors"));
    const QJsonValue entry = errors.value(key);
    const QString text = entry.isString() ? entry.toString() : errors.value(QStringLiteral("error")).toString();
    // A text without {max} comes through unchanged.
    return fillTemplate(text, {{QStringLiteral("max"), 40}});
}

QString sectionErrorText(const Dictionary& dictionary, engine::EngineError error)
{
    return sectionErrorText(dictionary, engine::toKey(error));
}

} // namespace tamrel::ui
