/*
 * Provisions an account once, in the constructor, and afterwards renders parts of it as the JSON a
 * server would answer. The JSON methods read the members on each call but derive nothing again, so
 * changing the password or cost on a finished object leaves its keys as they were. Items are
 * sealed under the account's own vault key and can be opened with it.
 */
#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/Encoding.h"
#include "crypto/Identifiers.h"
#include "crypto/ItemCrypto.h"
#include "crypto/provision/AccountProvisioning.h"

#include <QJsonObject>
#include <QString>

namespace tamrel::test {

// An account made the way the server makes one, with what its answers carry: the vault-key record, the
// prelogin answer and sealed server item records.
struct TestAccount
{
    QString email = QStringLiteral("amal@example.com");
    QString password = QStringLiteral("correct horse battery");
    crypto::KdfParams params;
    // Has to stay declared after `password`: members are initialised in declaration order, and
    // this one's initialiser reads the password.
    crypto::provision::ProvisionedAccount provisioned;

    // The smallest accepted cost keeps tests fast; pass defaults where the cost is the point.
    static crypto::KdfParams minimumCost() { return {19456, 2, 1}; }

    explicit TestAccount(crypto::KdfParams cost = minimumCost())
        : params(cost), provisioned(crypto::provision::provisionAccount(password, cost))
    {}

    // Shared by the prelogin answer and the vault-key record, so both announce the same cost.
    QJsonObject kdfParamsJson() const
    {
        return {{QStringLiteral("memoryKib"), params.memoryKib},
                {QStringLiteral("iterations"), params.iterations},
                {QStringLiteral("parallelism"), params.parallelism}};
    }
    QJsonObject preloginAnswer() const
    {
        return {{QStringLiteral("kdfSalt"), crypto::bytesToBase64(provisioned.kdfSalt)},
                {QStringLiteral("kdfParams"), kdfParamsJson()}};
    }
    // Uses the field names unwrapVaultKeyRecord() reads, and repeats the salt and cost beside the
    // wrapped key.
    QJsonObject vaultKeyRecord() const
    {
        const crypto::WrappedVaultKey& wrapped = provisioned.wrappedVaultKey;
        return {{QStringLiteral("wrappedVaultKey"), crypto::bytesToBase64(wrapped.ciphertext)},
                {QStringLiteral("wrapIv"), crypto::bytesToBase64(wrapped.iv)},
                {QStringLiteral("wrapTag"), crypto::bytesToBase64(wrapped.tag)},
                {QStringLiteral("kdfSalt"), crypto::bytesToBase64(provisioned.kdfSalt)},
                {QStringLiteral("kdfParams"), kdfParamsJson()}};
    }
    QString authHashBase64() const { return crypto::bytesToBase64(provisioned.authHash.view()); }

    QJsonObject serverItem(const QString& id, const QJsonObject& item, qint64 version = 1, qint64 revision = 1) const
    {
        // The id goes into the sealing as well as into the record, so call this again for another
        // id instead of editing the field. Version and revision are added outside the seal, and
        // any values can be given without changing how the item opens.
        const crypto::SealedItem sealed = crypto::sealItem(provisioned.vaultKey, id, item);
        return {{QStringLiteral("id"), sealed.id},
                {QStringLiteral("ciphertext"), crypto::bytesToBase64(sealed.body.ciphertext)},
                {QStringLiteral("iv"), crypto::bytesToBase64(sealed.body.iv)},
                {QStringLiteral("tag"), crypto::bytesToBase64(sealed.body.tag)},
                {QStringLiteral("encryptedName"), crypto::bytesToBase64(sealed.name.ciphertext)},
                {QStringLiteral("nameIv"), crypto::bytesToBase64(sealed.name.iv)},
                {QStringLiteral("nameTag"), crypto::bytesToBase64(sealed.name.tag)},
                {QStringLiteral("version"), version},
                {QStringLiteral("revision"), revision},
                {QStringLiteral("updatedAt"), QStringLiteral("2026-12-01T10:00:00Z")}};
    }
};

// A well-formed session token of the given client kind ("d" desktop, "m" mobile, "w" web).
inline QString sessionToken(QChar kind = u'd', QChar fill = u'A')
{
    // The defaults give "tmd_" followed by 43 times "A", 47 characters in all. Another `fill`
    // gives a different token of the same shape.
    return QStringLiteral("tm") + kind + u'_' + QString(43, fill);
}

} // namespace tamrel::test
