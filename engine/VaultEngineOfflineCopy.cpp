// Keeping the offline copy of what the server gave, so the vault opens without the server.

#include "engine/VaultEngine.h"

#include <QJsonArray>

namespace tamrel::engine {

QCoro::Task<> VaultEngine::saveOfflineCopy(std::shared_ptr<UnlockedState> unlocked)
{
    if (!m_deps.cache || unlocked->offline || !isCurrent(unlocked))
        co_return;
    try {
        // After a PIN or hello unlock the vault-key record was never fetched.
        if (!unlocked->meta) {
            const ApiResult record = co_await m_deps.api->vaultKey(unlocked->session.token);
            if (!record.ok || !isCurrent(unlocked))
                co_return;
            unlocked->meta = record.object();
        }
        OfflineCopy copy;
        copy.deviceId = unlocked->session.deviceId;
        copy.email = unlocked->session.email;
        copy.revision = unlocked->revision;
        copy.vaultKey = *unlocked->meta;
        for (const QJsonObject& record : std::as_const(unlocked->records))
            copy.items.append(record);
        copy.folders = unlocked->folders;
        co_await m_deps.cache->save(std::move(copy));
    } catch (...) {
        // A copy that cannot be written never bothers the user.
    }
}

void VaultEngine::refreshAutoSave(QString token)
{
    // Not awaited: the settings arrive when they arrive, and a failure keeps the last ones.
    [](VaultEngine* engine, QString sessionToken) -> QCoro::Task<> {
        const ApiResult answer = co_await engine->m_deps.api->autoSave(sessionToken);
        if (answer.ok) {
            const QJsonObject settings = answer.object();
            engine->m_autoSave = {settings.value(QStringLiteral("logins")).toBool(),
                                  settings.value(QStringLiteral("cards")).toBool()};
        }
    }(this, std::move(token));
}

} // namespace tamrel::engine
