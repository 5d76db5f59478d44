/*
 * Translates between the server's JSON records and the crypto layer's structures, and opens them
 * with real keys so that tests can compare plaintext. Binary fields are decoded from base64 on the
 * way in and encoded on the way out. For a shared answer the keys form a chain: the vault key
 * unlocks the private key, which opens each collection key, which in turn opens the collection's
 * name and items.
 */
#include "tests/support/ServerRecords.h"

namespace tamrel::test {

QByteArray base64Field(const QJsonObject& object, const char* name)
{
    // A missing or non-string field is decoded as an empty string, so it looks the same as a field
    // that is present but empty.
    return crypto::base64ToBytes(object.value(QLatin1String(name)).toString());
}

crypto::KeyHandle unwrapVaultKeyRecord(const crypto::KeyHandle& encKey, const QJsonObject& record)
{
    // The parts are passed by position as IV, ciphertext and tag. All are byte arrays, so a
    // swapped pair would still compile.
    return crypto::unwrapVaultKey(encKey, {base64Field(record, "wrapIv"), base64Field(record, "wrappedVaultKey"),
                                           base64Field(record, "wrapTag")});
}

crypto::SealedItem sealedItemOf(const QJsonObject& record)
{
    return {record.value(QStringLiteral("id")).toString(),
            {base64Field(record, "iv"), base64Field(record, "ciphertext"), base64Field(record, "tag")},
            {base64Field(record, "nameIv"), base64Field(record, "encryptedName"), base64Field(record, "nameTag")}};
}

engine::SealedItemFields fieldsOf(const crypto::SealedItem& sealed)
{
    // The order here is ciphertext, IV, tag, unlike the IV-first order in sealedItemOf().
    return {crypto::bytesToBase64(sealed.body.ciphertext), crypto::bytesToBase64(sealed.body.iv),
            crypto::bytesToBase64(sealed.body.tag),        crypto::bytesToBase64(sealed.name.ciphertext),
            crypto::bytesToBase64(sealed.name.iv),         crypto::bytesToBase64(sealed.name.tag)};
}

QString itemName(const crypto::KeyHandle& vaultKey, const QJsonObject& record)
{
    // An opened value that is not an object, or has no name, gives an empty string.
    return crypto::openItem(vaultKey, sealedItemOf(record)).toObject().value(QStringLiteral("name")).toString();
}

QJsonObject loginItem(const QString& name)
{
    // Unused fields are present with empty values rather than left out.
    return {{QStringLiteral("name"), name},           {QStringLiteral("username"), QString()},
            {QStringLiteral("password"), QString()},  {QStringLiteral("url"), QString()},
            {QStringLiteral("notes"), QString()},     {QStringLiteral("favorite"), false},
            {QStringLiteral("totpSecret"), QString()}};
}

QList<OpenedCollection> openSharedAnswer(const QJsonObject& shared, const crypto::KeyHandle& vaultKey)
{
    const QString userId = shared.value(QStringLiteral("userId")).toString();
    const QJsonObject keys = shared.value(QStringLiteral("keys")).toObject();
    const crypto::sharing::PrivateKeyRecord record{base64Field(keys, "publicKey"),
                                                   {base64Field(keys, "privateKeyIv"),
                                                    base64Field(keys, "encryptedPrivateKey"),
                                                    base64Field(keys, "privateKeyTag")}};
    // Unlocked once, before the loop, and used for every collection. The same user id also goes
    // into each collection's key context below.
    const crypto::KeyHandle privateKey = crypto::sharing::unlockPrivateKey(vaultKey, userId, record);

    QList<OpenedCollection> opened;
    for (const QJsonValue& value : shared.value(QStringLiteral("collections")).toArray()) {
        const QJsonObject collection = value.toObject();
        const QJsonObject seal = collection.value(QStringLiteral("seal")).toObject();
        OpenedCollection result;
        result.id = collection.value(QStringLiteral("id")).toString();
        result.permission = collection.value(QStringLiteral("permission")).toString();
        // This is the collection's own version. The key context below takes the version from the
        // seal instead, and the two fields must not be mixed up.
        result.keyVersion = collection.value(QStringLiteral("keyVersion")).toInteger();
        result.key = crypto::sharing::openSealedKey(
            privateKey, record.publicKey,
            {base64Field(seal, "ephemeralPublicKey"), base64Field(seal, "keyIv"), base64Field(seal, "sealedKey"),
             base64Field(seal, "keyTag")},
            crypto::sharing::collectionKeyContext(result.id, userId,
                                                  seal.value(QStringLiteral("keyVersion")).toInteger()));
        // Key and name are opened outside the try block, so a CryptoError from either ends the
        // whole call instead of skipping the collection.
        result.name = crypto::sharing::openCollectionName(result.key, result.id,
                                                          {base64Field(collection, "nameIv"),
                                                           base64Field(collection, "encryptedName"),
                                                           base64Field(collection, "nameTag")});
        // With three items of which one does not open, `itemNames` gets two entries, so its
        // indexes need not match those of "items".
        for (const QJsonValue& item : collection.value(QStringLiteral("items")).toArray()) {
            // As in the client, an item that does not open (sealed under an older key) is left out.
            try {
                result.itemNames.append(
                    crypto::sharing::openSharedItem(result.key, result.id, sealedItemOf(item.toObject()))
                        .toObject()
                        .value(QStringLiteral("name"))
                        .toString());
            } catch (const crypto::CryptoError&) {
            }
        }
        opened.append(result);
    }
    return opened;
}

} // namespace tamrel::test
