#pragma once

#include "ui/context/ScreenContext.h"
#include "ui/i18n/DictionaryFiles.h"

#include <memory>

namespace tamrel::engine {
class VaultEngine;
}

namespace tamrel::browserlink {
class PairingStore;
}

namespace tamrel::ui {

class Appearance;

// The root's state as the screens see it: the one engine once it is ready (whose status it reads and whose
// changes it announces), the busy flag, the last error and feedback of `run`, the dictionary and the display
// preferences (read from the preference store with their rules, written back by the setters). Main thread only.
class RootContext : public ScreenContext
{
    Q_OBJECT

public:
    // Reads the preferences, builds the dictionary and applies the direction and appearance.
    explicit RootContext(DictionaryFiles dictionaries, QObject* parent = nullptr);
    ~RootContext() override;

    const Dictionary& dictionary() const override { return m_dictionary; }
    engine::EngineStatus status() const override;
    bool busy() const override { return m_busy; }
    std::optional<engine::EngineError> lastError() const override { return m_lastError; }
    std::optional<QString> feedback() const override { return m_feedback; }
    void clearMessages() override;
    QCoro::Task<std::optional<engine::EngineResult>> run(Operation operation,
                                                         std::optional<QString> successText = {}) override;
    std::optional<QString> storedDeviceId() const override;

    QString language() const override { return m_language; }
    void setLanguage(const QString& language) override;
    QString theme() const override;
    bool isDarkTheme() const override;
    void setTheme(const QString& theme) override;
    QString fontSize() const override;
    void setFontSize(const QString& size) override;

    // Takes the engine once its `ready` has completed and follows its status from then on.
    void setEngine(std::unique_ptr<engine::VaultEngine> engine);
    // Null until setEngine().
    engine::VaultEngine* engine() const { return m_engine.get(); }
    // The browsers paired with this computer, when the application keeps them (null otherwise); the root
    // that sets it keeps it alive.
    browserlink::PairingStore* browserPairings() const { return m_browserPairings; }
    void setBrowserPairings(browserlink::PairingStore* pairings) { m_browserPairings = pairings; }
    // Whether there is a status to show yet (the splash stands until then).
    bool hasStatus() const { return m_engine != nullptr; }

private:
    void setBusy(bool busy);
    void applyDictionary();
    void announce(const engine::EngineStatus& status);

    DictionaryFiles m_files;
    QString m_language;
    Dictionary m_dictionary;
    Appearance* m_appearance = nullptr;
    std::unique_ptr<engine::VaultEngine> m_engine;
    browserlink::PairingStore* m_browserPairings = nullptr;
    // What the screens were last told of, without the lock deadline: every use of the window moves the
    // deadline, and redrawing the screens for that would be all cost and no news.
    engine::EngineStatus m_announced;
    quint64 m_announcements = 0;
    bool m_busy = false;
    std::optional<engine::EngineError> m_lastError;
    std::optional<QString> m_feedback;
};

} // namespace tamrel::ui
