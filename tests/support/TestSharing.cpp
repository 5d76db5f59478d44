/*
 * Builds the shared answer for one member from collections that a test fills in. Items are sealed
 * when they are added to a collection, while the collection's key and name are sealed each time an
 * answer is made. The member's key pair is generated once per TestSharing, so repeated answers
 * carry the same public key and the same wrapped private key. A collection holds nothing about the
 * member, so the same one can be answered to several members.
 */
#include "tests/support/TestSharing.h"

namespace tamrel::test {

QJsonObject TestCollection::itemRecord(const QString& itemId, const QJsonObject& item, qint64 version) const
{
    // The record is sealed with the collection's present key and id, and carries its present
    // keyVersion.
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

TestCollection& TestCollection::addItem(const QString& itemId, const QJsonObject& item, qint64 version)
{
    // What is kept is the finished record, not the plain item. Changing the collection's id, key
    // or keyVersion afterwards leaves earlier items sealed under the old values, so set those
    // first.
    items.append(itemRecord(itemId, item, version));
    // Returning the collection lets calls be chained; addItem(a).addItem(b) leaves the two records
    // in that order.
    return *this;
}

// The key pair is generated from m_userId, as userId has been moved from by then. This relies on
// m_userId being declared before m_keys.
TestSharing::TestSharing(const crypto::KeyHandle& vaultKey, QString userId)
    : m_userId(std::move(userId)), m_keys(crypto::provision::generateKeyPair(vaultKey, m_userId))
{}

QJsonObject TestSharing::answer(const QList<TestCollection>& collections) const
{
    // Records keep the order of the list. An empty list gives an empty "collections" array, still
    // with the member's keys.
    QJsonArray records;
    for (const TestCollection& collection : collections)
        records.append(collectionRecord(collection));
    const crypto::EncryptedEnvelope& privateKey = m_keys.encryptedPrivateKey;
    const QJsonObject keys{{QStringLiteral("publicKey"), crypto::bytesToBase64(m_keys.publicKey)},
                           {QStringLiteral("encryptedPrivateKey"), crypto::bytesToBase64(privateKey.ciphertext)},
                           {QStringLiteral("privateKeyIv"), crypto::bytesToBase64(privateKey.iv)},
                           {QStringLiteral("privateKeyTag"), crypto::bytesToBase64(privateKey.tag)}};
    return {
        {QStringLiteral("userId"), m_userId}, {QStringLiteral("keys"), keys}, {QStringLiteral("collections"), records}};
}

QJsonObject TestSharing::collectionRecord(const TestCollection& collection) const
{
    // The context ties the sealed key to this collection, this member and this key version. An
    // opener has to build it from the same three values, which it finds in the answer as the
    // collection's id, userId and keyVersion.
    const QString context = crypto::sharing::collectionKeyContext(collection.id, m_userId, collection.keyVersion);
    const crypto::sharing::SealedKey sealed =
        crypto::provision::sealCollectionKey(collection.key, m_keys.publicKey, context);
    const crypto::EncryptedEnvelope name =
        crypto::provision::sealCollectionName(collection.key, collection.id, collection.name);
    // The key version appears both on the record and inside the seal. Both come from the same
    // field as the context above, so they agree.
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
    // The field is left out when no permission is set. An empty string counts as set and is
    // written.
    if (collection.permission)
        record.insert(QStringLiteral("permission"), *collection.permission);
    return record;
}

} // namespace tamrel::test
