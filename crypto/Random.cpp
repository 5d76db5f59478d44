/*
 * Fills buffers from OpenSSL's RAND_bytes and hands them out as a self-wiping buffer, a plain byte
 * array or a 32-bit integer.
 */
#include "crypto/Random.h"

#include <QtGlobal>

#include <openssl/rand.h>

#include <climits>

namespace tamrel::crypto {
namespace {

void fillRandom(unsigned char* out, qsizetype count)
{
    while (count > 0) {
        // RAND_bytes takes an int length, so larger requests are split. A count of zero or less
        // skips the loop.
        const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        if (RAND_bytes(out, chunk) != 1)
            qFatal("the secure random source failed");
        out += chunk;
        count -= chunk;
    }
}

} // namespace

SecretBytes randomBytes(qsizetype count)
{
    SecretBytes bytes(count);
    fillRandom(bytes.data(), bytes.size());
    return bytes;
}

QByteArray randomPublicBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    fillRandom(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

quint32 randomUint32()
{
    unsigned char buffer[4];
    fillRandom(buffer, sizeof buffer);
    return (quint32(buffer[0]) << 24) | (quint32(buffer[1]) << 16) | (quint32(buffer[2]) << 8) | quint32(buffer[3]);
}

} // namespace tamrel::crypto
