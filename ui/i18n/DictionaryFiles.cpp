/*
 * Builds the texts the interface shows in one language. pickDictionary reduces a language tag to
 * Arabic or English, reads that base file, merges the overlay of the build's platform into it and
 * only then fills in the website host, so that placeholders from both files are reached.
 * effectiveLanguageTag gives the tag: an explicit choice as it is, anything else as the system's
 * language.
 */
#include "ui/i18n/DictionaryFiles.h"

#include "host/AppConfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace tamrel::ui {
namespace {

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not JSON gives a null document, whose object() is empty, so it ends like a file
    // that does not open.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString platformOverlayPrefix()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos-");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux-");
#else
    // The empty prefix makes pickDictionary skip the overlay.
    return {};
#endif
}

QJsonValue fillWebsite(const QJsonValue& value, const QString& host)
{
    static const QString placeholder = QStringLiteral("{website}");
    if (value.isString())
        return value.toString().replace(placeholder, host);
    if (value.isArray()) {
        QJsonArray filled;
        for (const QJsonValue& entry : value.toArray())
            filled.append(fillWebsite(entry, host));
        return filled;
    }
    if (value.isObject()) {
        QJsonObject filled = value.toObject();
        for (auto it = filled.begin(); it != filled.end(); ++it)
            it.value() = fillWebsite(it.value(), host);
        return filled;
    }
    return value;
}

} // namespace

DictionaryFiles DictionaryFiles::embedded()
{
    return {QStringLiteral(":/i18n"), host::AppConfig::websiteHost()};
}

bool isArabicTag(const QString& tag)
{
    return tag.toLower().startsWith(QLatin1String("ar"));
}

namespace {

// Records merge key by key, so an overlay can replace one text deep inside; anything else replaces whole.
void overlayInto(QJsonObject& texts, const QJsonObject& overlay)
{
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        const QJsonValue base = texts.value(it.key());
        if (base.isObject() && it.value().isObject()) {
            QJsonObject merged = base.toObject();
            // With a base of {"errors": {"a": "1", "b": "2"}} and an overlay of {"errors": {"b":
            // "3"}}, "a" stays "1" and "b" becomes "3".
            overlayInto(merged, it.value().toObject());
            texts.insert(it.key(), merged);
        } else {
            texts.insert(it.key(), it.value());
        }
    }
}

} // namespace

Dictionary pickDictionary(const QString& tag, const DictionaryFiles& files)
{
    const QString lang = isArabicTag(tag) ? QStringLiteral("ar") : QStringLiteral("en");
    QJsonObject texts = readObject(files.directory + u'/' + lang + QStringLiteral(".json"));
    const QString prefix = platformOverlayPrefix();
    if (!prefix.isEmpty()) {
        overlayInto(texts, readObject(files.directory + u'/' + prefix + lang + QStringLiteral(".json")));
    }
    return Dictionary(fillWebsite(texts, files.websiteHost).toObject(), lang);
}

QString systemLanguageTag()
{
    return QLocale::system().uiLanguages().value(0);
}

QString effectiveLanguageTag(const QString& preference)
{
    if (preference == QLatin1String("ar") || preference == QLatin1String("en"))
        return preference;
    return systemLanguageTag();
}

} // namespace tamrel::ui
