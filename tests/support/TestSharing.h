/*
 * Builds the shared answer in two stages. A collection seals its items under its own key as they
 * are added; a member object later seals each collection's key and name for that member when the
 * answer is made. A change to a collection between the stages therefore reaches the name and the
 * key seal but not the items already added. openSharedAnswer() reads the result back with the same
 * vault key.
 */
#pragma once

// Collections shared with a test account, made the way the server holds them: the member's key pair sealed
// under the vault key, each collection key sealed to the member, names and items under the collection key.

#include "crypto/Encoding.h"
#include "crypto/KeyHandle.h"
#include "crypto/SharingCrypto.h"
#include "crypto/provision/ContentKeys.h"
#include "crypto/provision/SharingProvisioning.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tamrel::test {

// A collection as the test describes it, with plain id and name but sealed items. Giving it a new
// `key` and `keyVersion` after addItem() leaves the earlier items under the old key, which is how
// a test gets items that no longer open.
struct TestCollection
{
    TestCollection(QString collectionId, QString collectionName, std::optional<QString> collectionPermission,
                   qint64 version = 1)
        : id(std::move(collectionId)), name(std::move(collectionName)), permission(std::move(collectionPermission)),
          keyVersion(version)
    {}

    // Used in sealing the items, the name and the collection key, so it should not change once an
    // item has been added.
    QString id;
    QString name;
    std::optional<QString> permission; // absent means read-only
    qint64 keyVersion = 1;
    crypto::KeyHandle key = crypto::provision::newContentKey(true); // sealing to a member exports it
    QJsonArray items;

    // The shared item record of `item` under this collection's key.
    QJsonObject itemRecord(const QString& itemId, const QJsonObject& item, qint64 version = 1) const
    {
        // The two versions are independent: a collection at key version 2 and an item passed with
        // version 5 give "keyVersion" 2 and "version" 5. The key version is the collection's value
        // at the time of this call.
        const crypto::SealedItem sealed = crypto::sharing::sealSharedItem(key, id, itemId, item);
        return {{QStringLiteral("id"), sealed.id},
                {QStringLiteral("ciphertext"), crypto::bytesToBase64(sealed.body.ciphertext)},
                {QStringLiteral("iv"), crypto::bytesToBase64(sealed.body.iv)},
                {QStringLiteral("tag"), crypto::bytesToBase64(sealed.body.tag)},
                {QStringLiteral("encryptedName"), crypto::bytesToBase64(sealed.name.ciphertext)},
                {QStringLiteral("nameIv"), crypto::bytesToBase64(sealed.name.iv)},
                {QStringLiteral("nameTag"), crypto::bytesToBase64(sealed.name.tag)},
                {QStringLiteral("keyVersion"), keyVersion},
                {QStringLiteral("version"), version},
                {QStringLiteral("updatedAt"), QStringLiteral("2026-12-02T09:30:00Z")}};
    }
    TestCollection& addItem(const QString& itemId, const QJsonObject& item, qint64 version = 1)
    {
        // Sealed at once with the current key. Ids are not compared, so adding the same id twice
        // leaves two records in the answer.
        items.append(itemRecord(itemId, item, version));
        return *this;
    }
};

// One member's view of the shared collections: what GET …/shared answers for it.
class TestSharing
{
public:
    // Takes the vault key of the account that will open the answer. The key pair is generated
    // once, so all answers from one object are for the same member keys.
    explicit TestSharing(const crypto::KeyHandle& vaultKey, QString userId = QStringLiteral("member-7"))
        : m_userId(std::move(userId)), m_keys(crypto::provision::generateKeyPair(vaultKey, m_userId))
    {}

    QJsonObject answer(const QList<TestCollection>& collections) const
    {
        // Records keep the order of the list, and an empty list gives an empty "collections"
        // array.
        QJsonArray records;
        for (const TestCollection& collection : collections)
            records.append(collectionRecord(collection));
        const crypto::EncryptedEnvelope& privateKey = m_keys.encryptedPrivateKey;
        const QJsonObject keys{{QStringLiteral("publicKey"), crypto::bytesToBase64(m_keys.publicKey)},
                               {QStringLiteral("encryptedPrivateKey"), crypto::bytesToBase64(privateKey.ciphertext)},
                               {QStringLiteral("privateKeyIv"), crypto::bytesToBase64(privateKey.iv)},
                               {QStringLiteral("privateKeyTag"), crypto::bytesToBase64(privateKey.tag)}};
        return {{QStringLiteral("userId"), m_userId},
                {QStringLiteral("keys"), keys},
                {QStringLiteral("collections"), records}};
    }

private:
    QJsonObject collectionRecord(const TestCollection& collection) const
    {
        // Built from the same three values openSharedAnswer() uses to rebuild it: collection id,
        // member id and key version. Changing one side alone would make the contexts differ.
        const QString context = crypto::sharing::collectionKeyContext(collection.id, m_userId, collection.keyVersion);
        const crypto::sharing::SealedKey sealed =
            crypto::provision::sealCollectionKey(collection.key, m_keys.publicKey, context);
        const crypto::EncryptedEnvelope name =
            crypto::provision::sealCollectionName(collection.key, collection.id, collection.name);
        // The key version is written twice, for the collection and inside its seal, and both start
        // out equal. A test that needs them to differ has to edit the returned JSON.
        QJsonObject record{
            {QStringLiteral("id"), collection.id},
            {QStringLiteral("encryptedName"), crypto::bytesToBase64(name.ciphertext)},
            {QStringLiteral("nameIv"), crypto::bytesToBase64(name.iv)},
            {QStringLiteral("nameTag"), crypto::bytesToBase64(name.tag)},
            {QStringLiteral("keyVersion"), collection.keyVersion},
            {QStringLiteral("seal"),
             QJsonObject{{QStringLiteral("keyVersion"), collection.keyVersion},
                         {QStringLiteral("ephemeralPublicKey"), crypto::bytesToBase64(sealed.ephemeralPublicKey)},
                         {QStringLiteral("keyIv"), crypto::bytesToBase64(sealed.iv)},
                         {QStringLiteral("sealedKey"), crypto::bytesToBase64(sealed.ciphertext)},
                         {QStringLiteral("keyTag"), crypto::bytesToBase64(sealed.tag)}}},
            {QStringLiteral("items"), collection.items}};
        // Without a permission the field is left out, not written as null, and openSharedAnswer()
        // then reports an empty string.
        if (collection.permission)
            record.insert(QStringLiteral("permission"), *collection.permission);
        return record;
    }

    // Must stay declared before `m_keys`, whose initialiser reads it after the constructor
    // argument has been moved in here.
    QString m_userId;
    crypto::sharing::PrivateKeyRecord m_keys;
};

} // namespace tamrel::test
