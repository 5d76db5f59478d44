/*
 * Turns a four-digit PIN into keys that lock and unlock the vault key. derivePinKey stretches the
 * PIN with a salt; its result feeds both derivePinAuth and derivePinWrapKey, whose differing
 * contexts keep the two outputs independent. Unwrapping needs the same PIN, salt, server share and
 * device id as wrapping did.
 */
#include "crypto/PinCrypto.h"

#include "crypto/Contexts.h"
#include "crypto/CryptoError.h"
#include "crypto/Hkdf.h"
#include "crypto/Random.h"

namespace tamrel::crypto::pin {
namespace {

void requirePinKey(const SecretBytes& pinKey)
{
    if (pinKey.size() != 32)
        throw CryptoError::invalidInput(QStringLiteral("PIN key must be 32 bytes"));
}

} // namespace

bool isValidPin(QStringView pin)
{
    // A range test rather than QChar::isDigit, which also accepts digits of other scripts.
    return pin.size() == 4 && std::all_of(pin.begin(), pin.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QByteArray generatePinSalt()
{
    return randomPublicBytes(kKdfSaltBytes);
}

SecretBytes derivePinKey(QStringView pin, QByteArrayView pinSalt)
{
    if (!isValidPin(pin))
        throw CryptoError::invalidInput(QStringLiteral("PIN must be 4 digits"));
    return deriveMasterKey(pin, pinSalt, KdfParams::defaults());
}

SecretBytes derivePinAuth(const SecretBytes& pinKey)
{
    requirePinKey(pinKey);
    return hkdfBytes(pinKey.view(), {}, contexts::kPinAuth, 32);
}

KeyHandle derivePinWrapKey(const SecretBytes& pinKey, const SecretBytes& serverShare)
{
    requirePinKey(pinKey);
    if (serverShare.size() != 32)
        throw CryptoError::invalidInput(QStringLiteral("Server share must be 32 bytes"));
    // Both lengths are fixed by now, so the 64 bytes split only one way; swapping the order would
    // yield a different key.
    const SecretBytes input = concatBytes({pinKey.view(), serverShare.view()});
    return hkdfKey(input.view(), {}, contexts::kPinWrap);
}

PinBlob wrapVaultKeyForPin(const KeyHandle& encKey, const WrappedVaultKey& wrapped, const KeyHandle& pinWrapKey,
                           const QString& deviceId, QByteArrayView pinSalt)
{
    const EncryptedEnvelope rewrapped = rewrapVaultKey(encKey, wrapped, pinWrapKey, contexts::vaultKeyForPin(deviceId));
    // The salt is not used in wrapping; it travels in the blob so that derivePinKey can be
    // repeated at unlock.
    return {deviceId, pinSalt.toByteArray(), rewrapped.iv, rewrapped.ciphertext, rewrapped.tag};
}

KeyHandle unwrapVaultKeyWithPin(const KeyHandle& pinWrapKey, const PinBlob& blob)
{
    // GCM ciphertext is as long as its plaintext, so 32 bytes means a 256-bit key.
    if (blob.ciphertext.size() != 32)
        throw CryptoError::invalidInput(QStringLiteral("PIN blob has the wrong size"));
    try {
        return unwrapRawKey(pinWrapKey, {blob.iv, blob.ciphertext, blob.tag}, contexts::vaultKeyForPin(blob.deviceId),
                            false);
    } catch (const CryptoError&) {
        // A wrong PIN and an altered blob give the same error.
        throw CryptoError::decryptFailed(QStringLiteral("Could not unwrap the vault key with this PIN"));
    }
}

} // namespace tamrel::crypto::pin
