/*
 * Runs the password and PIN derivations on worker threads and hands the results to the coroutines
 * awaiting them. Each derivation moves its inputs into a lambda, starts it with QtConcurrent and
 * awaits the future. Exceptions are caught inside the worker and become a null pointer, so callers
 * test the result rather than catch. The other functions read a vault-key record, and unwrapping
 * it takes the wrapping key that the account derivation yields.
 */
#include "engine/KeyDerivationTask.h"

#include "crypto/AccountKeys.h"
#include "crypto/Encoding.h"
#include "crypto/PinCrypto.h"
#include "engine/EngineLog.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace tamrel::engine {

crypto::KdfParams kdfParamsOf(const QJsonObject& record)
{
    // When `kdfParams` is missing or not an object this is an empty object, so all three values
    // become NaN; a member that is not a number does too.
    const QJsonObject params = record.value(QStringLiteral("kdfParams")).toObject();
    return {params.value(QStringLiteral("memoryKib")).toDouble(qQNaN()),
            params.value(QStringLiteral("iterations")).toDouble(qQNaN()),
            params.value(QStringLiteral("parallelism")).toDouble(qQNaN())};
}

QCoro::Task<std::shared_ptr<const DerivedAccountKeys>> deriveAccountKeys(MasterPassword password,
                                                                         QJsonObject vaultKeyRecord)
{
    // QFuture wants a copyable result; a shared pointer carries the key out of the worker.
    auto derive = [password = std::move(password),
                   record = std::move(vaultKeyRecord)]() mutable -> std::shared_ptr<DerivedAccountKeys> {
        // Moved out of the capture, so it is wiped when the derivation ends, not when the pool lets go of
        // the task.
        const MasterPassword used = std::move(password);
        try {
            // Decoding happens inside the try, so a salt that is not valid Base64 also ends as a
            // null result.
            const QByteArray salt = crypto::base64ToBytes(record.value(QStringLiteral("kdfSalt")).toString());
            const crypto::KdfParams kdf = kdfParamsOf(record);
            crypto::AccountKeys keys =
                used.withText([&](QStringView text) { return crypto::deriveKeys(text, salt, kdf); });
            return std::make_shared<DerivedAccountKeys>(
                DerivedAccountKeys{keys.encKey, crypto::bytesToBase64(keys.authHash.view())});
        } catch (...) {
            logSwallowedFailure(QStringLiteral("deriving the account keys"));
            return nullptr;
        }
    };
    QFuture<std::shared_ptr<DerivedAccountKeys>> future = QtConcurrent::run(std::move(derive));
    // The coroutine is suspended here until the worker finishes. The pointer turns into one to
    // const, so holders share the keys without being able to change them.
    std::shared_ptr<const DerivedAccountKeys> keys = co_await future;
    co_return keys;
}

QCoro::Task<std::shared_ptr<const PinProof>> derivePinProof(QString pin, QByteArray pinSalt)
{
    auto derive = [pin = std::move(pin), salt = std::move(pinSalt)]() -> std::shared_ptr<PinProof> {
        try {
            const crypto::SecretBytes pinKey = crypto::pin::derivePinKey(pin, salt);
            // The proof is derived from the PIN key, not from the PIN itself, so the two steps
            // cannot be swapped.
            const crypto::SecretBytes proof = crypto::pin::derivePinAuth(pinKey);
            return std::make_shared<PinProof>(PinProof{crypto::bytesToBase64(proof.view())});
        } catch (...) {
            logSwallowedFailure(QStringLiteral("deriving the PIN proof"));
            return nullptr;
        }
    };
    QFuture<std::shared_ptr<PinProof>> future = QtConcurrent::run(std::move(derive));
    std::shared_ptr<const PinProof> proof = co_await future;
    co_return proof;
}

QCoro::Task<std::shared_ptr<PinKeyAndProof>> derivePinKeyAndProof(QString pin, QByteArray pinSalt)
{
    auto derive = [pin = std::move(pin), salt = std::move(pinSalt)]() -> std::shared_ptr<PinKeyAndProof> {
        try {
            crypto::SecretBytes pinKey = crypto::pin::derivePinKey(pin, salt);
            // Has to run before pinKey is moved into the result below. pinKey is not const, unlike
            // in derivePinProof, so that it can be moved.
            const crypto::SecretBytes proof = crypto::pin::derivePinAuth(pinKey);
            return std::make_shared<PinKeyAndProof>(
                PinKeyAndProof{std::move(pinKey), crypto::bytesToBase64(proof.view())});
        } catch (...) {
            logSwallowedFailure(QStringLiteral("deriving the PIN key"));
            return nullptr;
        }
    };
    QFuture<std::shared_ptr<PinKeyAndProof>> future = QtConcurrent::run(std::move(derive));
    std::shared_ptr<PinKeyAndProof> derived = co_await future;
    co_return derived;
}

crypto::WrappedVaultKey wrappedVaultKeyOf(const QJsonObject& vaultKeyRecord)
{
    // Filled by position: IV, wrapped key, tag.
    return {crypto::base64ToBytes(vaultKeyRecord.value(QStringLiteral("wrapIv")).toString()),
            crypto::base64ToBytes(vaultKeyRecord.value(QStringLiteral("wrappedVaultKey")).toString()),
            crypto::base64ToBytes(vaultKeyRecord.value(QStringLiteral("wrapTag")).toString())};
}

std::optional<crypto::KeyHandle> unwrapVaultKeyFromRecord(const crypto::KeyHandle& encKey,
                                                          const QJsonObject& vaultKeyRecord)
{
    try {
        // Decoding the fields and opening the key share one try, so a malformed record and a wrong
        // password both give nullopt, and the caller cannot tell them apart.
        return crypto::unwrapVaultKey(encKey, wrappedVaultKeyOf(vaultKeyRecord));
    } catch (...) {
        // A wrong password ends here too: the key does not unwrap.
        logSwallowedFailure(QStringLiteral("unwrapping the vault key"));
        return std::nullopt;
    }
}

} // namespace tamrel::engine
