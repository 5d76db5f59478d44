#pragma once

// Making what the client only opens: key pairs, sealed collection keys and collection names, for the
// development server's provisioning and for tests. Not part of the client's API.

#include "crypto/EncryptedEnvelope.h"
#include "crypto/KeyHandle.h"
#include "crypto/SharingCrypto.h"

#include <QByteArrayView>
#include <QStringView>

namespace tamrel::crypto::provision {

// A fresh P-256 key pair for a member: `publicKey` is the 65-byte uncompressed point and the private key's
// PKCS#8 is sealed under the vault key, bound to `userId` as given. Raises "invalid-input" if the vault key
// cannot encrypt. Thread-safe.
sharing::PrivateKeyRecord generateKeyPair(const KeyHandle& vaultKey, QStringView userId);

// Seals an extractable collection key to a member's public point under a fresh one-time key, so that
// sharing::openSealedKey with the same `context` opens it. Raises "invalid-input" when the member's key is
// not an uncompressed P-256 point or the collection key is not extractable. Thread-safe.
sharing::SealedKey sealCollectionKey(const KeyHandle& collectionKey, QByteArrayView memberPublicKey,
                                     QStringView context);

// The collection's name under its key; raises "invalid-input" "Collection id must be a UUID v4".
// Thread-safe.
EncryptedEnvelope sealCollectionName(const KeyHandle& collectionKey, QStringView collectionId, QStringView name);

} // namespace tamrel::crypto::provision
