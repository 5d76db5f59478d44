/*
 * Wraps the vault key for one device under a key that needs both the platform key's signature and
 * the server's share. The device id is bound in as associated data, so wrap and unwrap must see
 * the same id.
 */
#include "crypto/HelloCrypto.h"

#include "crypto/Contexts.h"
#include "crypto/CryptoError.h"
#include "crypto/Hkdf.h"

namespace tamrel::crypto::hello {

QByteArray challenge(QStringView deviceId)
{
    return contexts::helloChallenge(deviceId);
}

KeyHandle deriveWrapKey(const SecretBytes& signature, const SecretBytes& serverShare)
{
    if (signature.size() < 32)
        throw CryptoError::invalidInput(QStringLiteral("Hello signature is too short"));
    if (serverShare.size() != 32)
        throw CryptoError::invalidInput(QStringLiteral("Server share must be 32 bytes"));
    // Reduces a signature of 32 bytes or more to exactly 32, so the joined input is 64 bytes with
    // a fixed boundary between the two secrets.
    const SecretBytes intermediate = hkdfBytes(signature.view(), {}, contexts::kHelloKey, 32);
    const SecretBytes input = concatBytes({intermediate.view(), serverShare.view()});
    return hkdfKey(input.view(), {}, contexts::kHelloWrap);
}

HelloBlob wrap(const KeyHandle& encKey, const WrappedVaultKey& wrapped, const KeyHandle& helloWrapKey,
               QStringView deviceId)
{
    const EncryptedEnvelope rewrapped =
        rewrapVaultKey(encKey, wrapped, helloWrapKey, contexts::vaultKeyForHello(deviceId));
    return {deviceId.toString().toLower(), rewrapped.iv, rewrapped.ciphertext, rewrapped.tag};
}

KeyHandle unwrap(const KeyHandle& helloWrapKey, const HelloBlob& blob)
{
    // GCM ciphertext is as long as its plaintext, so a 32-byte key needs 32 bytes here.
    if (blob.ciphertext.size() != 32)
        throw CryptoError::invalidInput(QStringLiteral("Hello blob has the wrong size"));
    try {
        // Every CryptoError from this call, even a wrong IV length, becomes the same
        // decrypt-failed error.
        return unwrapRawKey(helloWrapKey, {blob.iv, blob.ciphertext, blob.tag},
                            contexts::vaultKeyForHello(blob.deviceId), false);
    } catch (const CryptoError&) {
        throw CryptoError::decryptFailed(QStringLiteral("Could not unwrap the vault key with Windows Hello"));
    }
}

} // namespace tamrel::crypto::hello
