/*
 * Builds a 4.1 database in memory, layer by layer: header, its hash and authentication code, then
 * the XML behind an inner header, compressed, encrypted and cut into authenticated blocks. The
 * derivations mirror openVersion4 in KdbxPayload.cpp, so a change to one side needs the same
 * change on the other.
 */
#include "exchange/kdbx/KdbxWriter.h"

#include "crypto/Random.h"
#include "exchange/kdbx/BlockStream.h"
#include "exchange/kdbx/CompositeKey.h"
#include "exchange/kdbx/Gzip.h"
#include "exchange/kdbx/KdbxCrypto.h"
#include "exchange/kdbx/KdbxHeader.h"
#include "exchange/kdbx/KdbxLimits.h"
#include "exchange/kdbx/KdbxXmlWriter.h"

#include <QtEndian>

namespace tamrel::exchange {

namespace {

constexpr quint32 kChaCha20StreamId = 3;

// Same layout as the reader's inner loop: one id byte, a signed 32-bit little-endian size, then
// the data.
void appendInnerField(QByteArray& out, quint8 id, QByteArrayView data)
{
    char size[4];
    qToLittleEndian<qint32>(static_cast<qint32>(data.size()), size);
    out.append(static_cast<char>(id));
    out.append(size, 4);
    out.append(data);
}

} // namespace

// An empty array signals failure: the header or credentials were refused, or the key derivation
// gave nothing.
QByteArray writeKdbx(const KdbxContent& content, const KdbxCredentials& credentials, KdbxCipher cipher,
                     const KdbxArgon2Parameters& argon2)
{
    kdbx::KdbxHeader header;
    header.majorVersion = 4;
    header.minorVersion = 1;
    header.cipher =
        cipher == KdbxCipher::Aes256 ? kdbx::KdbxHeader::Cipher::Aes256 : kdbx::KdbxHeader::Cipher::ChaCha20;
    // Has to agree with the gzip call below, because the reader inflates only when this flag is
    // set.
    header.gzip = true;
    header.masterSeed = crypto::randomPublicBytes(32);
    // These lengths are the ones parse insists on for each cipher.
    header.encryptionIv = crypto::randomPublicBytes(cipher == KdbxCipher::Aes256 ? 16 : 12);
    header.kdf.kind = kdbx::KdfParameters::Kind::Argon2id;
    header.kdf.seed = crypto::randomPublicBytes(32);
    header.kdf.rounds = argon2.iterations;
    header.kdf.memoryBytes = argon2.memoryBytes;
    header.kdf.parallelism = argon2.parallelism;
    header.kdf.version = 0x13;
    // Round-trip the parameters through the reader's own checks, so nothing is written that it would refuse.
    const QByteArray headerBytes = header.serialize();
    const auto checked = kdbx::KdbxHeader::parse(headerBytes);
    const auto key = kdbx::compositeKey(credentials);
    if (!checked.ok() || !key.ok())
        return {};
    const crypto::SecretBytes transformed = header.kdf.transform(key.value());
    if (transformed.isEmpty())
        return {};

    static const char kOne = 1;
    const crypto::SecretBytes hmacKeyBase =
        kdbx::sha512({header.masterSeed, transformed.view(), QByteArrayView(&kOne, 1)});
    QByteArray headerKey = kdbx::hmacBlockKey(hmacKeyBase.view(), ~quint64{0});
    QByteArray out = headerBytes;
    out.append(kdbx::sha256({headerBytes}).view());
    out.append(kdbx::hmacSha256(headerKey, {headerBytes}));
    crypto::wipeBytes(headerKey);

    const crypto::SecretBytes streamKey = crypto::randomBytes(64);
    auto stream = kdbx::InnerRandomStream::create(kChaCha20StreamId, streamKey.view());
    const crypto::SecretBytes xml = kdbx::writeKdbxXml(content, *stream);
    // The three inner fields need (5 + 4) + (5 + 64) + 5 = 83 bytes, which fits in the 128
    // reserved beyond the XML.
    QByteArray inner;
    // Reserved up front: a reallocation would leave a copy of the plaintext behind.
    inner.reserve(xml.size() + 128);
    char streamId[4];
    qToLittleEndian<quint32>(kChaCha20StreamId, streamId);
    appendInnerField(inner, 1, QByteArrayView(streamId, 4));
    appendInnerField(inner, 2, streamKey.view());
    // The end field must directly precede the XML, as the reader takes everything after it as the
    // document.
    appendInnerField(inner, 0, {});
    inner.append(xml.view());
    QByteArray compressed = kdbx::gzip(inner);
    crypto::wipeBytes(inner);

    const crypto::SecretBytes cipherKey = kdbx::sha256({header.masterSeed, transformed.view()});
    QByteArray encrypted;
    if (cipher == KdbxCipher::Aes256) {
        encrypted = kdbx::aes256CbcEncrypt(cipherKey.view(), header.encryptionIv, compressed);
    } else {
        // The arrays share their data until data() detaches this one, so compressed still holds
        // plaintext afterwards and is wiped separately.
        encrypted = compressed;
        kdbx::chacha20Xor(cipherKey.view(), header.encryptionIv, reinterpret_cast<unsigned char*>(encrypted.data()),
                          encrypted.size());
    }
    crypto::wipeBytes(compressed);
    // The codes cover the encrypted bytes, which lets the reader reject a changed block before
    // decrypting anything.
    out.append(kdbx::writeHmacBlocks(encrypted, hmacKeyBase.view()));
    return out;
}

} // namespace tamrel::exchange
