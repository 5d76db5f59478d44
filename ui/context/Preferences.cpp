/*
 * Reads and writes the interface's preferences as text under keys that start with "tamrel.". For
 * language, theme and font size the reader does the checking, so their setters write what they are
 * given and a bad value shows up as the default on the next read. The device id is checked on both
 * sides, with the same test before writing and after reading. Nothing is cached here: each read
 * asks the preference store again.
 */
#include "ui/context/Preferences.h"

#include "ui/context/PreferenceStore.h"

#include <QRegularExpression>

namespace tamrel::ui {
namespace {

QString key(const char* name)
{
    return QStringLiteral("tamrel.") + QLatin1String(name);
}

// The stored value when it is one of `allowed`, else `fallback`.
QString oneOf(const char* name, std::initializer_list<QLatin1String> allowed, const QString& fallback)
{
    const QString stored = PreferenceStore::value(key(name));
    for (const QLatin1String value : allowed) {
        if (stored == value)
            return stored;
    }
    return fallback;
}

} // namespace

QString Preferences::language()
{
    // "auto" is left out of the list because it is the fallback: a stored "auto" and an unknown
    // "fr" both give "auto".
    return oneOf("language", {QLatin1String("ar"), QLatin1String("en")}, QStringLiteral("auto"));
}

void Preferences::setLanguage(const QString& language)
{
    PreferenceStore::setValue(key("language"), language);
}

QString Preferences::theme()
{
    return oneOf("theme", {QLatin1String("light"), QLatin1String("dark")}, QStringLiteral("system"));
}

void Preferences::setTheme(const QString& theme)
{
    PreferenceStore::setValue(key("theme"), theme);
}

QString Preferences::fontSize()
{
    return oneOf("fontSize",
                 {QLatin1String("small"), QLatin1String("default"), QLatin1String("large"), QLatin1String("larger")},
                 QStringLiteral("default"));
}

void Preferences::setFontSize(const QString& size)
{
    PreferenceStore::setValue(key("fontSize"), size);
}

bool Preferences::offlineCopy()
{
    // A key that was never written reads as an empty text, so the copy is kept until "off" is
    // stored; onboarded() has the opposite default.
    return PreferenceStore::value(key("offlineCopy")) != QStringLiteral("off");
}

bool Preferences::onboarded()
{
    return PreferenceStore::value(key("onboarded")) == QLatin1String("1");
}

void Preferences::setOnboarded()
{
    PreferenceStore::setValue(key("onboarded"), QStringLiteral("1"));
}

bool Preferences::isDeviceId(const QString& id)
{
    // Anchored as a whole: "$" alone would also admit a trailing line break.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return uuid.match(id).hasMatch();
}

std::optional<QString> Preferences::deviceId()
{
    const QString stored = PreferenceStore::value(key("deviceId"));
    if (!isDeviceId(stored))
        return std::nullopt;
    return stored;
}

bool Preferences::storeDeviceId(const QString& id)
{
    // A malformed id leaves the one already stored untouched.
    if (!isDeviceId(id))
        return false;
    PreferenceStore::setValue(key("deviceId"), id);
    return true;
}

} // namespace tamrel::ui
