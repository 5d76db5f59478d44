#pragma once

#include "crypto/EncryptedEnvelope.h"
#include "crypto/ItemCrypto.h"
#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

// Opening what a team shares with this account: the member's private key, the collection keys sealed to
// it, and the names and items of each collection. The client never makes key pairs or seals keys.
namespace tamrel::crypto::sharing {

// The member's key record, decoded from Base64.
struct PrivateKeyRecord
{
    QByteArray publicKey;                  // as received; never parsed, only part of an HKDF salt
    EncryptedEnvelope encryptedPrivateKey; // PKCS#8 of the P-256 private key, under the vault key
};

// A collection key sealed to one member, decoded from Base64: the sender's one-time P-256 point and the
// 32-byte key wrapped under the key derived from ECDH with it (an envelope split into its three parts).
struct SealedKey
{
    QByteArray ephemeralPublicKey; // 65 bytes, uncompressed point
    QByteArray iv;
    QByteArray ciphertext;
    QByteArray tag;
};

// Opens the member's private key under the vault key, bound to `userId` exactly as given. Any failure to
// open raises "decrypt-failed" "Could not decrypt the private key"; a plaintext that is not a PKCS#8
// P-256 key raises "invalid-input" "The private key is not a P-256 key". The result is non-extractable
// and only derives bits. Thread-safe.
KeyHandle unlockPrivateKey(const KeyHandle& vaultKey, QStringView userId, const PrivateKeyRecord& record);

// Opens a sealed collection key with the member's private key; `ownPublicKey` is the record's public key
// bytes and `context` comes from collectionKeyContext. Raises "invalid-input" "Bad ephemeral key" (not
// 65 bytes), then "Invalid ephemeral P-256 key" (not an uncompressed point on P-256); any other failure,
// including a wrapped key that is not 32 bytes, raises "decrypt-failed" "Could not open the sealed key".
// The result is a non-extractable content key. Thread-safe.
KeyHandle openSealedKey(const KeyHandle& privateKey, QByteArrayView ownPublicKey, const SealedKey& sealed,
                        QStringView context);

// "tamrel/v1/collection-key/<collection id>/<member id>/v<version>" with the collection id lower-cased;
// raises "invalid-input" "Collection id must be a UUID v4". The member id is kept as given. Thread-safe.
QString collectionKeyContext(QStringView collectionId, QStringView memberId, qint64 keyVersion);

// The collection's name. Raises "Collection id must be a UUID v4", the envelope's errors, or
// "invalid-input" "Invalid UTF-8". Thread-safe.
QString openCollectionName(const KeyHandle& collectionKey, QStringView collectionId, const EncryptedEnvelope& name);

// Opens a shared item's body and parses it: whatever JSON value it holds (callers check the shape). The
// collection id is validated before the item id; a body that is not UTF-8 JSON raises "invalid-item"
// "Shared item is not valid JSON". The name envelope is not opened. Thread-safe.
QJsonValue openSharedItem(const KeyHandle& collectionKey, QStringView collectionId, const SealedItem& sealed);

// Seals `item` and its `name` under the collection key, bound to both ids. Both are validated (collection
// first) before anything is encrypted; the result carries the lower-cased item id. Thread-safe.
SealedItem sealSharedItem(const KeyHandle& collectionKey, QStringView collectionId, QStringView itemId,
                          const QJsonObject& item);

} // namespace tamrel::crypto::sharing
