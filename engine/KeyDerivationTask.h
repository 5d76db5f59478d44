#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/KeyHandle.h"
#include "crypto/SecretBytes.h"
#include "engine/MasterPassword.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tamrel::engine {

// The account keys as the engine keeps them: the wrapping key, and the auth hash already in Base64 (its
// bytes were wiped as soon as they were encoded).
struct DerivedAccountKeys
{
    crypto::KeyHandle encKey;
    QString authHashBase64;
};

// The `kdfParams` of a vault-key or prelogin record; a missing one is NaN, which the derivation refuses.
crypto::KdfParams kdfParamsOf(const QJsonObject& record);

// Derives the account keys from the master password and a vault-key record's `kdfSalt` and `kdfParams`
// on the thread pool, so the event loop keeps running during Argon2id. The password is wiped as soon as the
// derivation is over. Null when any input is refused.
QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> deriveAccountKeys(MasterPassword password,
                                                                         QJsonObject vaultKeyRecord);

// The Base64 PIN proof (the PIN key and proof bytes are wiped), also off the event loop. Null when the PIN or
// salt is refused.
struct PinProof
{
    QString pinAuthBase64;
};
QCoro::Task<std::shared_ptr<const PinProof>> derivePinProof(QString pin, QByteArray pinSalt);

// The PIN key as well as its Base64 proof, for flows that go on to derive the PIN wrap key; also off the
// event loop. The key is wiped when the last holder lets go, or earlier by the caller. Null when the PIN or
// salt is refused.
struct PinKeyAndProof
{
    crypto::SecretBytes pinKey;
    QString pinAuthBase64;
};
QCoro::Task<std::shared_ptr<PinKeyAndProof>> derivePinKeyAndProof(QString pin, QByteArray pinSalt);

// The wrapped vault key of a vault-key record (three Base64 fields); raises "invalid-input" when one does not
// decode.
crypto::WrappedVaultKey wrappedVaultKeyOf(const QJsonObject& vaultKeyRecord);

// Unwraps the account's vault key from a vault-key record (three Base64 fields); nothing when the fields do
// not decode or the key does not open (a wrong master password).
std::optional<crypto::KeyHandle> unwrapVaultKeyFromRecord(const crypto::KeyHandle& encKey,
                                                          const QJsonObject& vaultKeyRecord);

} // namespace tamrel::engine
