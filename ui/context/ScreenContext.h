#pragma once

#include "engine/EngineError.h"
#include "engine/EngineStatus.h"
#include "ui/i18n/Dictionary.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tamrel::engine {
class VaultEngine;
}

namespace tamrel::ui {

// What the root hands to every screen: the current dictionary and status, the busy flag and last error,
// the action wrapper `run`, the stored device id and the display preferences. AppRoot implements it; widget
// tests implement it over a real engine without the window. Main thread only.
class ScreenContext : public QObject
{
    Q_OBJECT

public:
    using Operation = std::function<QCoro::Task<engine::EngineResult>(engine::VaultEngine&)>;

    using QObject::QObject;

    virtual const Dictionary& dictionary() const = 0;
    // The last status the engine reported; "signed-out" before the engine exists.
    virtual engine::EngineStatus status() const = 0;
    virtual bool busy() const = 0;
    // The error of the last `run`; errorText (ui/i18n/ErrorTexts.h) gives its text.
    virtual std::optional<engine::EngineError> lastError() const = 0;
    // The success text of the last `run`.
    virtual std::optional<QString> feedback() const = 0;
    // Forgets the last error and feedback, for a screen whose attempt they reported has gone.
    virtual void clearMessages() = 0;

    // Marks busy, clears the last error and feedback, awaits `operation`, shows its status, stores a valid
    // device id, sets the last error or the feedback, clears busy and gives the result. Nothing
    // (and no call) while the engine is not built. A caller that may be destroyed meanwhile awaits it through
    // `guarded` (ui/context/Guarded.h).
    virtual QCoro::Task<std::optional<engine::EngineResult>> run(Operation operation,
                                                                 std::optional<QString> successText = {}) = 0;

    // "tamrel.deviceId" when it holds a UUID in 8-4-4-4-12 form, else nothing.
    virtual std::optional<QString> storedDeviceId() const = 0;

    // Display preferences: "auto"/"ar"/"en", "system"/"light"/"dark"; each setter writes the preference,
    // applies it and emits the matching change signal.
    virtual QString language() const = 0;
    virtual void setLanguage(const QString& language) = 0;
    virtual QString theme() const = 0;
    virtual bool isDarkTheme() const = 0; // the effective theme
    virtual void setTheme(const QString& theme) = 0;
    // Text size: "small", "default", "large" or "larger".
    virtual QString fontSize() const { return QStringLiteral("default"); }
    virtual void setFontSize(const QString& size) { Q_UNUSED(size); }

Q_SIGNALS:
    void statusChanged();
    void busyChanged(bool busy);
    void messagesChanged(); // lastError or feedback
    void dictionaryChanged();
    void themeChanged();
};

} // namespace tamrel::ui
