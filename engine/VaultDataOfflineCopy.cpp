// Keeping the offline copy of what the server gave, so the vault opens without the server.

#include "engine/VaultData.h"

#include "engine/EngineLog.h"
#include "engine/StoreError.h"

#include <QJsonArray>

#include <algorithm>

namespace tamrel::engine {

QCoro::Task<> VaultData::saveOfflineCopy(std::shared_ptr<UnlockedState> unlocked)
{
    if (!m_deps.cache || unlocked->offline || !m_session.isCurrent(unlocked))
        co_return;
    try {
        // After a PIN or hello unlock the vault-key record was never fetched.
        if (!unlocked->meta) {
            const ApiResult record = co_await m_deps.api->vaultKey(unlocked->session.token);
            if (!record.ok || !m_session.isCurrent(unlocked))
                co_return;
            unlocked->meta = record.object();
        }
        OfflineCopy copy;
        copy.deviceId = unlocked->session.deviceId;
        copy.email = unlocked->session.email;
        copy.revision = unlocked->revision;
        copy.vaultKey = *unlocked->meta;
        // In the order of their ids, not the hash's (which differs from process to process): the same vault
        // then always gives the same text, and the host need not rewrite a copy that did not change.
        QList<QString> ids = unlocked->records.keys();
        std::sort(ids.begin(), ids.end());
        for (const QString& id : std::as_const(ids))
            copy.items.append(unlocked->records.value(id));
        copy.folders = unlocked->folders;
        co_await m_deps.cache->save(std::move(copy));
    } catch (const StoreError&) {
        // A copy that cannot be written never bothers the user.
        logSwallowedFailure(QStringLiteral("writing the offline copy"));
    }
}

QCoro::Task<> VaultData::saveOfflineCopyAfterWrite(std::shared_ptr<UnlockedState> unlocked)
{
    const qint64 now = m_session.now();
    if (unlocked->copyAfterWriteAt != 0 && now - unlocked->copyAfterWriteAt < kCopyAfterWriteInterval)
        co_return;
    unlocked->copyAfterWriteAt = now;
    co_await saveOfflineCopy(std::move(unlocked));
}

} // namespace tamrel::engine
