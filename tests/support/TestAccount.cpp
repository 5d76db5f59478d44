/*
 * Makes one account's key material once, in the constructor, and then turns it into the JSON
 * records a server would answer with. Records built from one object fit together: the prelogin
 * answer and the vault-key record carry the same salt and cost, and items are sealed and opened
 * with the same vault key. Binary values cross into JSON as base64 text, and openItem decodes them
 * again on the way back.
 */
#include "tests/support/TestAccount.h"

namespace tamrel::test {

// Members are initialised in declaration order, so password already holds its default when
// provisionAccount reads it. Changing email, password or params on a finished object does not
// provision the account again.
TestAccount::TestAccount(crypto::KdfParams cost)
    : params(cost), provisioned(crypto::provision::provisionAccount(password, cost))
{}

QJsonObject TestAccount::kdfParamsJson() const
{
    return {{QStringLiteral("memoryKib"), params.memoryKib},
            {QStringLiteral("iterations"), params.iterations},
            {QStringLiteral("parallelism"), params.parallelism}};
}

QJsonObject TestAccount::preloginAnswer() const
{
    return {{QStringLiteral("kdfSalt"), crypto::bytesToBase64(provisioned.kdfSalt)},
            {QStringLiteral("kdfParams"), kdfParamsJson()}};
}

QJsonObject TestAccount::vaultKeyRecord() const
{
    const crypto::WrappedVaultKey& wrapped = provisioned.wrappedVaultKey;
    return {{QStringLiteral("wrappedVaultKey"), crypto::bytesToBase64(wrapped.ciphertext)},
            {QStringLiteral("wrapIv"), crypto::bytesToBase64(wrapped.iv)},
            {QStringLiteral("wrapTag"), crypto::bytesToBase64(wrapped.tag)},
            {QStringLiteral("kdfSalt"), crypto::bytesToBase64(provisioned.kdfSalt)},
            {QStringLiteral("kdfParams"), kdfParamsJson()}};
}

QString TestAccount::authHashBase64() const
{
    return crypto::bytesToBase64(provisioned.authHash.view());
}

QJsonObject TestAccount::serverItem(const QString& id, const QJsonObject& item, qint64 version, qint64 revision) const
{
    // Sealing gives two envelopes, body and name, each with its own IV and tag, so the record
    // needs six binary fields.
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

QJsonObject TestAccount::openItem(const QString& id, const QJsonObject& sealed) const
{
    // A field that is absent or not a string decodes from an empty string; nothing is reported
    // here.
    const auto bytes = [&sealed](const char* field) {
        return crypto::base64ToBytes(sealed.value(QLatin1String(field)).toString());
    };
    // The id comes from the caller, as a body sent to store an item need not repeat it. The
    // envelope parts go by position (IV, ciphertext, tag) and have one type, so the compiler would
    // not notice a swap.
    const crypto::SealedItem item{id,
                                  {bytes("iv"), bytes("ciphertext"), bytes("tag")},
                                  {bytes("nameIv"), bytes("encryptedName"), bytes("nameTag")}};
    return crypto::openItem(provisioned.vaultKey, item).toObject();
}

QString sessionToken(QChar kind, QChar fill)
{
    // With the defaults this gives "tmd_" followed by 43 times "A", 47 characters in all.
    return QStringLiteral("tm") + kind + u'_' + QString(43, fill);
}

} // namespace tamrel::test
