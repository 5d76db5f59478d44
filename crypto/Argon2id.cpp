/*
 * Computes the 32-byte Argon2id hash, choosing the library by the number of lanes. argon2id sends
 * one lane to withLibsodium and other counts to withLibargon2; each writes into a SecretBytes of
 * its own and raises the same error when its library reports failure. Both are set to version 1.3
 * of the algorithm, on which their equal output depends.
 */
#include "crypto/Argon2id.h"

#include "crypto/CryptoError.h"

#include <argon2.h>
#include <sodium.h>

namespace tamrel::crypto {
namespace {

constexpr qsizetype kOutputBytes = 32;

CryptoError hashingFailed()
{
    return CryptoError::invalidInput(QStringLiteral("Argon2id failed"));
}

unsigned char* argon2Input(QByteArrayView view)
{
    // libargon2's context takes non-const pointers but, with the clear flags off, only reads them.
    return reinterpret_cast<unsigned char*>(const_cast<char*>(view.data()));
}

} // namespace

namespace argon2 {

SecretBytes withLibsodium(QByteArrayView password, QByteArrayView salt, quint32 memoryKib, quint32 iterations)
{
    // sodium_init returns 0 the first time and 1 when already done, so only a negative value is a
    // failure. The static runs it once here, even with several threads arriving together.
    static const bool initialised = sodium_init() >= 0;
    if (!initialised || salt.size() != crypto_pwhash_SALTBYTES)
        throw hashingFailed();
    SecretBytes output(kOutputBytes);
    // libsodium takes the memory in bytes: 65536 KiB becomes 67108864. It has no argument for
    // lanes and uses one.
    if (crypto_pwhash(output.data(), static_cast<unsigned long long>(output.size()), password.data(),
                      static_cast<unsigned long long>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), iterations,
                      static_cast<size_t>(memoryKib) * 1024u, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw hashingFailed();
    return output;
}

SecretBytes withLibargon2(QByteArrayView password, QByteArrayView salt, quint32 memoryKib, quint32 iterations,
                          quint32 parallelism, QByteArrayView secret, QByteArrayView associatedData)
{
    SecretBytes output(kOutputBytes);
    argon2_context context{};
    context.out = output.data();
    context.outlen = static_cast<uint32_t>(output.size());
    context.pwd = argon2Input(password);
    context.pwdlen = static_cast<uint32_t>(password.size());
    context.salt = argon2Input(salt);
    context.saltlen = static_cast<uint32_t>(salt.size());
    context.secret = secret.isEmpty() ? nullptr : argon2Input(secret);
    context.secretlen = static_cast<uint32_t>(secret.size());
    context.ad = associatedData.isEmpty() ? nullptr : argon2Input(associatedData);
    context.adlen = static_cast<uint32_t>(associatedData.size());
    context.t_cost = iterations;
    context.m_cost = memoryKib;
    // The lane count changes the hash; the thread count only changes how fast it is computed.
    context.lanes = parallelism;
    context.threads = parallelism;
    context.version = ARGON2_VERSION_13;
    // The default flags leave the password and secret buffers unwiped, which the const_cast in
    // argon2Input relies on.
    context.flags = ARGON2_DEFAULT_FLAGS;
    if (argon2_ctx(&context, Argon2_id) != ARGON2_OK)
        throw hashingFailed();
    return output;
}

} // namespace argon2

SecretBytes argon2id(QByteArrayView password, QByteArrayView salt, quint32 memoryKib, quint32 iterations,
                     quint32 parallelism)
{
    if (parallelism == 1)
        return argon2::withLibsodium(password, salt, memoryKib, iterations);
    return argon2::withLibargon2(password, salt, memoryKib, iterations, parallelism);
}

} // namespace tamrel::crypto
