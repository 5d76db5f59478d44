#pragma once

#include <QString>

namespace tamrel::ui {

// The page's string key/value preferences ("tamrel.language", "tamrel.offlineCopy", …), kept in
// $XDG_CONFIG_HOME/com.tamrel.desktop/preferences.ini. Nothing secret belongs here. Main thread only.
class PreferenceStore
{
public:
    // The stored text, or an empty one when the key was never written.
    static QString value(const QString& key);
    static void setValue(const QString& key, const QString& value);
    static void remove(const QString& key);
};

} // namespace tamrel::ui
