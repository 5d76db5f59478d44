#pragma once

#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"

#include <QByteArrayView>

// Inside the crypto library only: the two halves of sealing that the development server's provisioning
// must share with the client, so a sealed key is opened exactly as it was made.
namespace tamrel::crypto::detail {

// The ECDH shared secret (the 32-byte x-coordinate) of an ECDH private key and another P-256 point.
// Raises "invalid-input" "Bad ephemeral key" when the point is not 65 bytes, "Invalid ephemeral P-256
// key" when it is not an uncompressed point on the curve, and "decrypt-failed" "Could not open the
// sealed key" if the agreement itself fails.
SecretBytes ecdhSecret(const KeyHandle& privateKey, QByteArrayView publicPoint);
// The wrapping key for one sealed key: HKDF of the secret, salted with the one-time point and then the
// member's public key bytes.
KeyHandle shareWrapKey(const SecretBytes& secret, QByteArrayView ephemeralPublicKey, QByteArrayView memberPublicKey);

} // namespace tamrel::crypto::detail
