#pragma once

#include <QString>

#include <optional>

namespace tamrel::ui {

// The interface's preferences over the preference store, each read with its rule: a value outside the
// allowed set reads as the default. Main thread only.
class Preferences
{
public:
    // "ar" or "en"; anything else is "auto".
    static QString language();
    static void setLanguage(const QString& language);
    // "light" or "dark"; anything else is "system".
    static QString theme();
    static void setTheme(const QString& theme);
    // "small", "default", "large" or "larger"; anything else is "default".
    static QString fontSize();
    static void setFontSize(const QString& size);

    // Whether the offline copy is kept: "tamrel.offlineCopy" is anything but exactly "off".
    static bool offlineCopy();

    // Whether "tamrel.onboarded" is "1".
    static bool onboarded();
    static void setOnboarded();

    // The stored device id when it is a UUID in 8-4-4-4-12 hexadecimal form (either case), else nothing.
    static std::optional<QString> deviceId();
    // Writes `id` only when it has that form; gives whether it did.
    static bool storeDeviceId(const QString& id);
    static bool isDeviceId(const QString& id);
};

} // namespace tamrel::ui
