/*
 * Translates between the header's KDF dictionary and a set of parameters, and runs the chosen
 * function on the composite key. fromDictionary and aesKdf check the values from a file before any
 * costly work begins. transform does not repeat those checks, so parameters filled in directly
 * have to respect the same bounds.
 */
#include "exchange/kdbx/KdfParameters.h"

#include "exchange/kdbx/KdbxCrypto.h"
#include "exchange/kdbx/KdbxLimits.h"

#include <QUuid>

#include <argon2.h>

namespace tamrel::exchange::kdbx {

namespace {

// The dictionary holds these as 16 raw bytes in the order printed here, which fromRfc4122 and
// toRfc4122 preserve.
const QUuid kAesKdfUuid(QStringLiteral("{c9d9f39a-628a-4460-bf74-0d08c18a4fea}"));
const QUuid kArgon2dUuid(QStringLiteral("{ef636ddf-8c29-444b-91f7-a9a403e30a0c}"));
const QUuid kArgon2idUuid(QStringLiteral("{9e298b19-56db-4773-b23d-fc3ec6f0a1e6}"));

constexpr quint32 kArgon2Version10 = 0x10;
constexpr quint32 kArgon2Version13 = 0x13;

} // namespace

// Serves the 3.1 header directly and the 4.x dictionary through fromDictionary, so both formats
// share one seed length and one limit on rounds.
Checked<KdfParameters> KdfParameters::aesKdf(QByteArrayView seed, quint64 rounds)
{
    if (seed.size() != 32)
        return KdbxError::Damaged;
    if (rounds > kMaxAesKdfRounds)
        return KdbxError::TooLarge;
    KdfParameters parameters;
    parameters.kind = Kind::AesKdf;
    parameters.seed = seed.toByteArray();
    parameters.rounds = rounds;
    return parameters;
}

Checked<KdfParameters> KdfParameters::fromDictionary(const VariantDictionary& dictionary)
{
    const auto uuidBytes = dictionary.bytes(QStringLiteral("$UUID"));
    if (!uuidBytes || uuidBytes->size() != 16)
        return KdbxError::Damaged;
    const QUuid uuid = QUuid::fromRfc4122(*uuidBytes);
    const auto seed = dictionary.bytes(QStringLiteral("S"));
    if (uuid == kAesKdfUuid) {
        const auto rounds = dictionary.unsignedValue(QStringLiteral("R"));
        if (!seed || !rounds)
            return KdbxError::Damaged;
        return aesKdf(*seed, *rounds);
    }
    // An unknown algorithm is reported before any Argon2 value is looked up; otherwise its missing
    // fields would make it look like damage.
    if (uuid != kArgon2dUuid && uuid != kArgon2idUuid)
        return KdbxError::UnknownKdf;

    KdfParameters parameters;
    parameters.kind = uuid == kArgon2dUuid ? Kind::Argon2d : Kind::Argon2id;
    const auto iterations = dictionary.unsignedValue(QStringLiteral("I"));
    const auto memory = dictionary.unsignedValue(QStringLiteral("M"));
    const auto parallelism = dictionary.unsignedValue(QStringLiteral("P"));
    const auto version = dictionary.unsignedValue(QStringLiteral("V"));
    if (!seed || !iterations || !memory || !parallelism || !version)
        return KdbxError::Damaged;
    if (*version != kArgon2Version10 && *version != kArgon2Version13)
        return KdbxError::UnknownKdf;
    // The upper bounds are tested first, so an oversized request is TooLarge even if another value
    // is also impossible. The product caps total work: 64 MiB with 3 iterations counts as
    // 201326592. It is computed last, on values already bounded, and raising those bounds must not
    // let it exceed 64 bits. The minimum below grows with the lanes, so a parallelism of 4 needs
    // at least 32768 bytes.
    if (*memory > kMaxArgon2MemoryBytes || *iterations > kMaxArgon2Iterations || *parallelism > kMaxArgon2Parallelism ||
        *memory * *iterations > kMaxArgon2MemoryPasses)
        return KdbxError::TooLarge;
    // Argon2's own minimums: an 8-byte salt, one pass, eight 1 KiB blocks per lane.
    if (seed->size() < 8 || seed->size() > 1024 || *iterations < 1 || *parallelism < 1 ||
        *memory < quint64{8} * 1024 * *parallelism)
        return KdbxError::Damaged;
    parameters.seed = *seed;
    parameters.rounds = *iterations;
    parameters.memoryBytes = *memory;
    parameters.parallelism = static_cast<quint32>(*parallelism);
    parameters.version = static_cast<quint32>(*version);
    // The secret key and associated data are optional; when absent they stay empty, and transform
    // then passes null pointers.
    parameters.secretKey = dictionary.bytes(QStringLiteral("K")).value_or(QByteArray());
    parameters.associatedData = dictionary.bytes(QStringLiteral("A")).value_or(QByteArray());
    return parameters;
}

VariantDictionary KdfParameters::toDictionary() const
{
    VariantDictionary dictionary;
    if (kind == Kind::AesKdf) {
        dictionary.setBytes(QStringLiteral("$UUID"), kAesKdfUuid.toRfc4122());
        dictionary.setUInt64(QStringLiteral("R"), rounds);
        dictionary.setBytes(QStringLiteral("S"), seed);
        return dictionary;
    }
    dictionary.setBytes(QStringLiteral("$UUID"), (kind == Kind::Argon2d ? kArgon2dUuid : kArgon2idUuid).toRfc4122());
    dictionary.setBytes(QStringLiteral("S"), seed);
    dictionary.setUInt32(QStringLiteral("P"), parallelism);
    dictionary.setUInt64(QStringLiteral("M"), memoryBytes);
    dictionary.setUInt64(QStringLiteral("I"), rounds);
    dictionary.setUInt32(QStringLiteral("V"), version);
    return dictionary;
}

// Gives 32 bytes from Argon2. A failure there shows only as a wiped result, not as a KdbxError, so
// callers have to check what they get.
crypto::SecretBytes KdfParameters::transform(const crypto::SecretBytes& compositeKey) const
{
    if (kind == Kind::AesKdf)
        return kdbx::aesKdf(compositeKey.view(), seed, rounds);

    crypto::SecretBytes out(32);
    // argon2_context takes non-const pointers, so the call works on local copies and this const
    // method leaves its members and the caller's key untouched. The copies must live until
    // argon2_ctx returns.
    crypto::SecretBytes password = compositeKey.clone();
    QByteArray salt = seed;
    QByteArray secret = secretKey;
    QByteArray associated = associatedData;
    argon2_context context{};
    context.out = out.data();
    context.outlen = static_cast<uint32_t>(out.size());
    context.pwd = password.data();
    context.pwdlen = static_cast<uint32_t>(password.size());
    context.salt = reinterpret_cast<uint8_t*>(salt.data());
    context.saltlen = static_cast<uint32_t>(salt.size());
    context.secret = secret.isEmpty() ? nullptr : reinterpret_cast<uint8_t*>(secret.data());
    context.secretlen = static_cast<uint32_t>(secret.size());
    context.ad = associated.isEmpty() ? nullptr : reinterpret_cast<uint8_t*>(associated.data());
    context.adlen = static_cast<uint32_t>(associated.size());
    context.t_cost = static_cast<uint32_t>(rounds);
    // Argon2 counts memory in KiB: 67108864 bytes become 65536, and a remainder below 1024 is
    // dropped.
    context.m_cost = static_cast<uint32_t>(memoryBytes / 1024);
    context.lanes = parallelism;
    // One thread for each lane. The lane count changes the derived key, while the thread count
    // affects only the running time.
    context.threads = parallelism;
    context.version = version;
    context.flags = ARGON2_DEFAULT_FLAGS;
    if (argon2_ctx(&context, kind == Kind::Argon2d ? Argon2_d : Argon2_id) != ARGON2_OK)
        out.wipe();
    crypto::wipeBytes(secret);
    return out;
}

} // namespace tamrel::exchange::kdbx
