/*
 * Turns a master password into the account's keys and opens the vault key with them.
 * deriveMasterKey checks its inputs and runs Argon2id; expandMasterKey splits the 32-byte result
 * by HKDF into encKey and authHash. unwrapVaultKey and rewrapVaultKey then take such an encKey to
 * open the stored vault key, the first for use, the second to seal it again under another key.
 */
#include "crypto/AccountKeys.h"

#include "crypto/Argon2id.h"
#include "crypto/Contexts.h"
#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/Hkdf.h"

#include <cmath>

namespace tamrel::crypto {
namespace {

// Returns the value as an integer or raises the error that names the field. The range check comes
// before the cast because converting a double that quint32 cannot hold is undefined; 65536.5 fails
// since its floor is 65536.
quint32 requireWhole(double value, double minimum, double maximum, const QString& field)
{
    if (!std::isfinite(value) || std::floor(value) != value || value < minimum || value > maximum)
        throw CryptoError::kdfParams(field);
    return static_cast<quint32>(value);
}

} // namespace

SecretBytes deriveMasterKey(QStringView password, QByteArrayView salt, const KdfParams& params)
{
    const quint32 memoryKib =
        requireWhole(params.memoryKib, KdfLimits::kMinMemoryKib, KdfLimits::kMaxMemoryKib, QStringLiteral("memoryKib"));
    const quint32 iterations = requireWhole(params.iterations, KdfLimits::kMinIterations, KdfLimits::kMaxIterations,
                                            QStringLiteral("iterations"));
    const quint32 parallelism = requireWhole(params.parallelism, KdfLimits::kMinParallelism, KdfLimits::kMaxParallelism,
                                             QStringLiteral("parallelism"));
    if (password.isEmpty())
        throw CryptoError::invalidInput(QStringLiteral("Master password is empty"));
    if (salt.size() != kKdfSaltBytes)
        throw CryptoError::invalidInput(QStringLiteral("KDF salt must be 16 bytes"));

    // Both the copy and its normalised form are as secret as the password itself. The normalised form may
    // share the copy's buffer; clearing it first detaches it, and then the copy clears its own.
    QString copy = password.toString();
    QString normalized = copy.normalized(QString::NormalizationForm_KC);
    const SecretBytes passwordBytes = utf8Encode(normalized);
    for (QString* text : {&normalized, &copy}) {
        if (!text->isEmpty())
            std::fill(text->begin(), text->end(), QChar(u'\0'));
    }
    return argon2id(passwordBytes.view(), salt, memoryKib, iterations, parallelism);
}

AccountKeys expandMasterKey(SecretBytes masterKey)
{
    // Moved into a local, the key ends its life when this function is left, by return or by throw.
    const SecretBytes key = std::move(masterKey);
    if (key.size() != 32)
        throw CryptoError::invalidInput(QStringLiteral("Master key must be 32 bytes"));
    AccountKeys keys;
    // Only the context string separates the two outputs: altering either one would give existing
    // accounts different keys.
    keys.encKey = hkdfKey(key.view(), {}, contexts::kEnc);
    keys.authHash = hkdfBytes(key.view(), {}, contexts::kAuth, 32);
    return keys;
}

AccountKeys deriveKeys(QStringView password, QByteArrayView salt, const KdfParams& params)
{
    return expandMasterKey(deriveMasterKey(password, salt, params));
}

KeyHandle unwrapVaultKey(const KeyHandle& encKey, const WrappedVaultKey& wrapped)
{
    if (wrapped.ciphertext.size() != 32)
        throw CryptoError::invalidInput(QStringLiteral("Wrapped vault key must be 32 bytes"));
    // Called for its length errors alone, outside the try so that they reach the caller as they
    // are instead of as decrypt-failed.
    joinSealed(wrapped);
    try {
        return unwrapRawKey(encKey, wrapped, contexts::kVaultKey, false);
    } catch (const CryptoError&) {
        throw CryptoError::decryptFailed(QStringLiteral("Could not unwrap the vault key"));
    }
}

EncryptedEnvelope rewrapVaultKey(const KeyHandle& encKey, const WrappedVaultKey& wrapped, const KeyHandle& wrapKey,
                                 QByteArrayView associatedData)
{
    if (wrapped.ciphertext.size() != 32)
        throw CryptoError::invalidInput(QStringLiteral("Wrapped vault key must be 32 bytes"));
    KeyHandle vaultKey;
    try {
        // Extractable, since wrapRawKey needs the raw key; the handle stays local and only the
        // sealed envelope is returned.
        vaultKey = unwrapRawKey(encKey, wrapped, contexts::kVaultKey, true);
    } catch (const CryptoError&) {
        throw CryptoError::decryptFailed(QStringLiteral("Could not unwrap the vault key"));
    }
    return wrapRawKey(wrapKey, vaultKey, associatedData);
}

} // namespace tamrel::crypto
