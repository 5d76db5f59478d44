#include "ui/context/PreferenceStore.h"

#include "host/AppConfig.h"

#include <QSettings>

namespace tamrel::ui {
namespace {

QSettings settings()
{
    // Ini format names the file plainly on every platform; the identifier keeps it beside our other data.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, host::AppConfig::identifier(),
                     QStringLiteral("preferences"));
}

} // namespace

QString PreferenceStore::value(const QString& key)
{
    return settings().value(key).toString();
}

void PreferenceStore::setValue(const QString& key, const QString& value)
{
    QSettings store = settings();
    store.setValue(key, value);
    store.sync();
}

void PreferenceStore::remove(const QString& key)
{
    QSettings store = settings();
    store.remove(key);
    store.sync();
}

} // namespace tamrel::ui
