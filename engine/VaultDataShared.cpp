// Loading the collections that a team shares with the account into the unlocked state.

#include "engine/VaultData.h"

#include "crypto/Encoding.h"
#include "crypto/SharingCrypto.h"
#include "engine/EngineLog.h"

#include <QJsonArray>

namespace tamrel::engine {
namespace {

QByteArray bytesOf(const QJsonObject& record, const QString& field)
{
    return crypto::base64ToBytes(record.value(field).toString());
}

crypto::EncryptedEnvelope envelopeOf(const QJsonObject& record, const QString& iv, const QString& ciphertext,
                                     const QString& tag)
{
    return {bytesOf(record, iv), bytesOf(record, ciphertext), bytesOf(record, tag)};
}

// Whether the items of two loads would give the same summaries: the same records from the same collections
// under the same names and permissions.
bool sameSharedItems(const QHash<QString, SharedEntry>& held, const QHash<QString, SharedEntry>& loaded)
{
    if (held.size() != loaded.size())
        return false;
    for (auto entry = loaded.cbegin(); entry != loaded.cend(); ++entry) {
        const auto before = held.constFind(entry.key());
        if (before == held.cend() || before->collectionId != entry->collectionId ||
            before->collectionName != entry->collectionName || before->permission != entry->permission ||
            before->keyVersion != entry->keyVersion || before->record != entry->record)
            return false;
    }
    return true;
}

} // namespace

QCoro::Task<> VaultData::loadShared(std::shared_ptr<UnlockedState> unlocked, quint64 generation)
{
    try {
        const ApiResult answer = co_await m_deps.api->shared(unlocked->session.token);
        if (!answer.ok || m_session.generation() != generation || !m_session.isCurrent(unlocked))
            co_return;
        const QJsonObject data = answer.object();
        const QString userId = data.value(QStringLiteral("userId")).toString();
        QHash<QString, SharedEntry> shared;
        QList<SharedVault> vaults;

        if (const QJsonValue keys = data.value(QStringLiteral("keys")); keys.isObject()) {
            const QJsonObject keyRecord = keys.toObject();
            const crypto::sharing::PrivateKeyRecord privateRecord{bytesOf(keyRecord, QStringLiteral("publicKey")),
                                                                  envelopeOf(keyRecord, QStringLiteral("privateKeyIv"),
                                                                             QStringLiteral("encryptedPrivateKey"),
                                                                             QStringLiteral("privateKeyTag"))};
            // Without the private key nothing opens; the earlier shared data stays.
            const crypto::KeyHandle privateKey =
                crypto::sharing::unlockPrivateKey(unlocked->vaultKey, userId, privateRecord);

            for (const QJsonValue& value : data.value(QStringLiteral("collections")).toArray()) {
                const QJsonObject collection = value.toObject();
                const QString id = collection.value(QStringLiteral("id")).toString();
                try {
                    const QJsonObject seal = collection.value(QStringLiteral("seal")).toObject();
                    const crypto::sharing::SealedKey sealed{
                        bytesOf(seal, QStringLiteral("ephemeralPublicKey")), bytesOf(seal, QStringLiteral("keyIv")),
                        bytesOf(seal, QStringLiteral("sealedKey")), bytesOf(seal, QStringLiteral("keyTag"))};
                    const QString context = crypto::sharing::collectionKeyContext(
                        id, userId, seal.value(QStringLiteral("keyVersion")).toInteger());
                    const crypto::KeyHandle key =
                        crypto::sharing::openSealedKey(privateKey, privateRecord.publicKey, sealed, context);
                    const QString name = crypto::sharing::openCollectionName(
                        key, id,
                        envelopeOf(collection, QStringLiteral("nameIv"), QStringLiteral("encryptedName"),
                                   QStringLiteral("nameTag")));
                    const Permission permission =
                        parsePermission(collection.value(QStringLiteral("permission")).toString())
                            .value_or(Permission::Read);
                    const qint64 keyVersion = collection.value(QStringLiteral("keyVersion")).toInteger();
                    vaults.append({id, name, key, keyVersion, permission});
                    for (const QJsonValue& item : collection.value(QStringLiteral("items")).toArray()) {
                        const QJsonObject record = item.toObject();
                        shared.insert(record.value(QStringLiteral("id")).toString(),
                                      {id, name, key, record, keyVersion, permission});
                    }
                } catch (...) {
                    // One collection that does not open is left out; the others still load.
                    logSwallowedFailure(QStringLiteral("opening shared collection %1").arg(id));
                }
            }
        }
        if (m_session.generation() == generation && m_session.isCurrent(unlocked)) {
            // Reloaded after every sync; the summaries stay when nothing shared changed.
            if (!sameSharedItems(unlocked->shared, shared))
                unlocked->recordsChanged();
            unlocked->shared = std::move(shared);
            unlocked->vaults = std::move(vaults);
        }
    } catch (...) {
        // Shared data is best effort: what was loaded before stays.
        logSwallowedFailure(QStringLiteral("loading the shared collections"));
    }
}

} // namespace tamrel::engine
