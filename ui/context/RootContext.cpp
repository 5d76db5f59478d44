/*
 * Keeps the state that the screens share and signals its changes. The constructor sets up fonts,
 * appearance and dictionary from the stored preferences; setEngine adds the engine later, and from
 * then on `run` wraps a screen's engine operation in the busy flag, the messages and the status
 * signals. Status changes reported by the engine pass through announce, which drops those that
 * differ only in the lock deadline. The preference setters write first and read the value back, so
 * what gets applied has passed the rules for reading.
 */
#include "ui/context/RootContext.h"

#include "engine/VaultEngine.h"
#include "ui/context/Guarded.h"
#include "ui/context/Preferences.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/StyleSheet.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace tamrel::ui {

RootContext::RootContext(DictionaryFiles dictionaries, QObject* parent)
    : ScreenContext(parent), m_files(std::move(dictionaries)), m_language(Preferences::language())
{
    // Once per process: a second registration would add the same families again.
    if (!QFontDatabase::hasFamily(sansFamily()))
        registerEmbeddedFonts();
    m_appearance = new Appearance(Preferences::theme(), Preferences::fontSize(), this);
    connect(m_appearance, &Appearance::darkChanged, this, &ScreenContext::themeChanged);
    m_appearance->apply();
    applyDictionary();
}

RootContext::~RootContext() = default;

engine::EngineStatus RootContext::status() const
{
    return m_engine ? m_engine->status() : engine::EngineStatus{};
}

std::optional<QString> RootContext::storedDeviceId() const
{
    return Preferences::deviceId();
}

// The engine must not be null, as its signal is connected and its status read at once.
void RootContext::setEngine(std::unique_ptr<engine::VaultEngine> engine)
{
    m_engine = std::move(engine);
    connect(m_engine.get(), &engine::VaultEngine::statusChanged, this, &RootContext::announce);
    m_announced = m_engine->status();
    // announce compares without the deadline, so the first status is kept without it too;
    // otherwise the next one could differ by the deadline alone.
    m_announced.lockAt.reset();
    ++m_announcements;
    Q_EMIT statusChanged();
}

void RootContext::announce(const engine::EngineStatus& status)
{
    // Inside `run` the messages are already cleared and the result's own error is set after this.
    const bool newScreen = status.state != m_announced.state;
    engine::EngineStatus shown = status;
    shown.lockAt.reset();
    if (shown == m_announced)
        return;
    // Stored before the signal goes out, so a status that arrives while the slots run is compared
    // with this one.
    m_announced = std::move(shown);
    ++m_announcements;
    Q_EMIT statusChanged();
    if (newScreen)
        clearMessages();
}

void RootContext::clearMessages()
{
    if (!m_lastError && !m_feedback)
        return;
    m_lastError.reset();
    m_feedback.reset();
    Q_EMIT messagesChanged();
}

// `operation` is taken by value, so the function object and its captures live in this coroutine's
// frame until the await is over.
QCoro::Task<std::optional<engine::EngineResult>> RootContext::run(Operation operation,
                                                                  std::optional<QString> successText)
{
    if (!m_engine)
        co_return std::nullopt;
    setBusy(true);
    m_lastError.reset();
    m_feedback.reset();
    Q_EMIT messagesChanged();

    // If the count is the same after the wait, announce emitted nothing meanwhile and `run` emits
    // statusChanged itself.
    const quint64 announcementsBefore = m_announcements;
    std::optional<engine::EngineResult> result;
    // guarded passes an exception on only while this context lives, so the handler may still touch
    // members.
    try {
        QCoro::Task<engine::EngineResult> pending = operation(*m_engine);
        result = co_await guarded(this, pending);
    } catch (...) {
        // The screen that called sees the exception; the root only stops being busy.
        setBusy(false);
        throw;
    }
    // No result means this context was destroyed during the wait: from here no member may be
    // touched, not even to clear the busy flag.
    if (!result)
        co_return std::nullopt;

    // The screens read the status again after every call, even one that changed nothing they would be told of.
    if (m_announcements == announcementsBefore)
        Q_EMIT statusChanged();
    if (result->status.deviceId)
        Preferences::storeDeviceId(*result->status.deviceId);
    // An error wins over the success text, so at most one of the two is set after a run.
    if (result->error)
        m_lastError = result->error;
    else if (successText)
        m_feedback = successText;
    // The messages go out before the busy flag drops, so a screen reacting to busyChanged(false)
    // already finds the error or feedback in place.
    Q_EMIT messagesChanged();
    setBusy(false);
    co_return std::optional<engine::EngineResult>(*result);
}

void RootContext::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void RootContext::setLanguage(const QString& language)
{
    Preferences::setLanguage(language);
    // An unlisted value such as "fr" is thereby applied as "auto".
    m_language = Preferences::language();
    applyDictionary();
}

QString RootContext::theme() const
{
    return m_appearance->theme();
}

bool RootContext::isDarkTheme() const
{
    return m_appearance->isDark();
}

void RootContext::setTheme(const QString& theme)
{
    Preferences::setTheme(theme);
    const bool wasDark = m_appearance->isDark();
    m_appearance->setTheme(Preferences::theme());
    // darkChanged already announced a change of the effective theme; the preference itself changed too.
    if (wasDark == m_appearance->isDark())
        Q_EMIT themeChanged();
}

QString RootContext::fontSize() const
{
    return m_appearance->fontSize();
}

void RootContext::setFontSize(const QString& size)
{
    Preferences::setFontSize(size);
    m_appearance->setFontSize(Preferences::fontSize());
}

void RootContext::applyDictionary()
{
    m_dictionary = pickDictionary(effectiveLanguageTag(m_language), m_files);
    // Set before the signal, so screens that renew their texts already find the new direction.
    QGuiApplication::setLayoutDirection(m_dictionary.direction());
    Q_EMIT dictionaryChanged();
}

} // namespace tamrel::ui

#include "moc_RootContext.cpp"
