#pragma once

// What the root gives a screen, over a real vault engine, for widget tests of single screens: the status,
// busy flag, last error and device id kept as the root keeps them, and `run` doing what the root's does.

#include "engine/VaultEngine.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/Dictionary.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tamrel::test {

class ScreenTestContext : public ui::ScreenContext
{
public:
    ScreenTestContext(engine::VaultEngine& engine, ui::Dictionary dictionary);

    const ui::Dictionary& dictionary() const override { return m_dictionary; }
    engine::EngineStatus status() const override { return m_status; }
    bool busy() const override { return m_busy; }
    std::optional<engine::EngineError> lastError() const override { return m_lastError; }
    std::optional<QString> feedback() const override { return m_feedback; }
    void clearMessages() override
    {
        m_lastError.reset();
        m_feedback.reset();
        Q_EMIT messagesChanged();
    }
    std::optional<QString> storedDeviceId() const override { return deviceId; }

    QCoro::Task<std::optional<engine::EngineResult>> run(Operation operation,
                                                         std::optional<QString> successText = {}) override;

    QString language() const override { return m_dictionary.lang(); }
    void setLanguage(const QString&) override {}
    QString theme() const override { return QStringLiteral("light"); }
    bool isDarkTheme() const override { return dark; }
    void setTheme(const QString&) override {}

    void showStatus(const engine::EngineStatus& status)
    {
        m_status = status;
        Q_EMIT statusChanged();
    }
    void setDictionary(ui::Dictionary dictionary);

    std::optional<QString> deviceId;
    int runs = 0;      // finished `run` calls
    bool dark = false; // the effective theme

private:
    void setBusy(bool busy)
    {
        m_busy = busy;
        Q_EMIT busyChanged(busy);
    }

    engine::VaultEngine& m_engine;
    ui::Dictionary m_dictionary;
    engine::EngineStatus m_status;
    bool m_busy = false;
    std::optional<engine::EngineError> m_lastError;
    std::optional<QString> m_feedback;
};

} // namespace tamrel::test
