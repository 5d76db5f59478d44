/*
 * Carries a screen's engine operation from start to finish, emitting a signal after the stored
 * status, messages or busy flag changes so that widgets can read the new values.
 */
#include "tests/ui/ScreenTestContext.h"

#include <QGuiApplication>

namespace tamrel::test {

ScreenTestContext::ScreenTestContext(engine::VaultEngine& engine, ui::Dictionary dictionary)
    : m_engine(engine), m_dictionary(std::move(dictionary)), m_status(engine.status())
{
    QGuiApplication::setLayoutDirection(m_dictionary.direction());
}

QCoro::Task<std::optional<engine::EngineResult>> ScreenTestContext::run(Operation operation,
                                                                        std::optional<QString> successText)
{
    setBusy(true);
    m_lastError.reset();
    m_feedback.reset();
    Q_EMIT messagesChanged();
    const engine::EngineResult result = co_await operation(m_engine);
    // Counted only after the await, so a test can wait on this number to know that the operation
    // has ended.
    ++runs;
    showStatus(result.status);
    // A result without a device id leaves the earlier one in place, so an id once learnt outlasts
    // later operations.
    if (result.status.deviceId)
        deviceId = result.status.deviceId;
    if (result.error)
        m_lastError = result.error;
    else
        m_feedback = successText;
    Q_EMIT messagesChanged();
    setBusy(false);
    co_return std::optional<engine::EngineResult>(result);
}

void ScreenTestContext::setDictionary(ui::Dictionary dictionary)
{
    m_dictionary = std::move(dictionary);
    QGuiApplication::setLayoutDirection(m_dictionary.direction());
    Q_EMIT dictionaryChanged();
}

} // namespace tamrel::test
