// The account's auto-save switches: refreshed whenever the vault opens or syncs, read on demand for the
// settings screen and changed one at a time.

#include "engine/EngineSession.h"

#include "engine/EngineLog.h"

namespace tamrel::engine {
namespace {

AutoSaveSettings settingsOf(const ApiResult& answer)
{
    const QJsonObject settings = answer.object();
    return {settings.value(QStringLiteral("logins")).toBool(), settings.value(QStringLiteral("cards")).toBool()};
}

// Holds what it writes to only weakly: the engine may be gone when the answer comes.
QCoro::Task<> refreshAutoSaveInto(std::weak_ptr<AutoSaveSettings> target, std::shared_ptr<const ApiClient> api,
                                  QString token)
{
    const ApiResult answer = co_await api->autoSave(token);
    const std::shared_ptr<AutoSaveSettings> settings = target.lock();
    if (!settings)
        co_return;
    if (!answer.ok) {
        qCWarning(lcEngine).noquote() << "refreshing the auto-save settings failed:" << answer.code;
        co_return;
    }
    *settings = settingsOf(answer);
}

} // namespace

void EngineSession::refreshAutoSave(QString token)
{
    refreshAutoSaveInto(m_autoSave, m_deps.api, std::move(token));
}

QCoro::Task<AutoSaveSettings> EngineSession::loadAutoSave()
{
    // Does not wait for `ready`: before the restore there is no session to ask with, and the last known values
    // are then the answer.
    if (const std::optional<SessionRecord> session = current()) {
        const ApiResult answer = co_await m_deps.api->autoSave(session->token);
        if (answer.ok)
            *m_autoSave = settingsOf(answer);
    }
    AutoSaveSettings settings = *m_autoSave;
    co_return settings;
}

QCoro::Task<EngineResult> EngineSession::setAutoSave(AutoSaveChange change)
{
    // Only the token is needed, so a locked vault can change the switches too.
    const std::optional<SessionRecord> session = current();
    if (!session)
        co_return result(EngineError::SignedOut);
    QCoro::Task<SessionAnswer> asking =
        call([this, &session, &change] { return m_deps.api->setAutoSave(session->token, change); });
    const SessionAnswer answer = co_await asking;
    if (answer.ok) {
        *m_autoSave = settingsOf(answer);
        co_return result();
    }
    co_return failure(answer);
}

} // namespace tamrel::engine
