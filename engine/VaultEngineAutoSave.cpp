// The account's auto-save switches: read on demand for the settings screen and changed one at a time.

#include "engine/VaultEngine.h"

#include "engine/ErrorKeys.h"
#include "engine/detail/RunExclusive.h"

namespace tamrel::engine {
namespace {

AutoSaveSettings settingsOf(const ApiResult& answer)
{
    const QJsonObject settings = answer.object();
    return {settings.value(QStringLiteral("logins")).toBool(), settings.value(QStringLiteral("cards")).toBool()};
}

} // namespace

QCoro::Task<AutoSaveSettings> VaultEngine::loadAutoSave()
{
    // Does not wait for `ready`: before the restore there is no session to ask with, and the last known values
    // are then the answer.
    if (const std::optional<SessionRecord> session = currentSession()) {
        const ApiResult answer = co_await m_deps.api->autoSave(session->token);
        if (answer.ok)
            m_autoSave = settingsOf(answer);
    }
    AutoSaveSettings settings = m_autoSave;
    co_return settings;
}

QCoro::Task<EngineResult> VaultEngine::setAutoSave(AutoSaveChange change)
{
    return runExclusive([this, change] { return doSetAutoSave(change); });
}

QCoro::Task<EngineResult> VaultEngine::doSetAutoSave(AutoSaveChange change)
{
    // Only the token is needed, so a locked vault can change the switches too.
    const std::optional<SessionRecord> session = currentSession();
    if (!session)
        co_return makeResult(QStringLiteral("signed_out"));
    const ApiResult answer = co_await m_deps.api->setAutoSave(session->token, change);
    if (answer.ok) {
        m_autoSave = settingsOf(answer);
        co_return makeResult();
    }
    if (isUnauthorized(answer))
        co_return co_await expireSession();
    co_return makeResult(toErrorKey(answer));
}

} // namespace tamrel::engine
