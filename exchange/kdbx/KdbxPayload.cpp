/*
 * Opens the encrypted part of a database and returns its XML with the inner stream's id and key.
 * Both formats derive the cipher key from the master seed and the transformed key, but the layers
 * differ. Format 4.x authenticates header and blocks first, then decrypts, inflates and reads an
 * inner header in front of the XML. Format 3.1 decrypts first, checks the start bytes and block
 * hashes inside the plaintext, then inflates and takes the stream settings from the outer header.
 */
#include "exchange/kdbx/KdbxPayload.h"

#include "exchange/kdbx/BlockStream.h"
#include "exchange/kdbx/ByteReader.h"
#include "exchange/kdbx/Gzip.h"
#include "exchange/kdbx/KdbxCrypto.h"
#include "exchange/kdbx/KdbxLimits.h"

namespace tamrel::exchange::kdbx {

namespace {

enum InnerField : quint8 { InnerEnd = 0, InnerStreamId = 1, InnerStreamKey = 2, InnerBinary = 3 };

// Only AES can fail here, through its padding. ChaCha20 turns any input into output of the same
// length, so its callers have to detect a wrong key by other means.
Checked<crypto::SecretBytes> decrypt(const KdbxHeader& header, const crypto::SecretBytes& key,
                                     QByteArrayView cipherText, KdbxError paddingError)
{
    if (header.cipher == KdbxHeader::Cipher::ChaCha20) {
        crypto::SecretBytes plain = crypto::SecretBytes::copyOf(cipherText);
        chacha20Xor(key.view(), header.encryptionIv, plain.data(), plain.size());
        return plain;
    }
    auto plain = aes256CbcDecrypt(key.view(), header.encryptionIv, cipherText);
    if (!plain)
        return paddingError;
    return std::move(*plain);
}

Checked<crypto::SecretBytes> inflated(const KdbxHeader& header, crypto::SecretBytes plain)
{
    if (!header.gzip)
        return plain;
    return gunzip(plain.view(), kMaxPayloadBytes);
}

Checked<KdbxPayload> openVersion4(QByteArrayView file, const KdbxHeader& header,
                                  const crypto::SecretBytes& transformedKey)
{
    ByteReader reader(file);
    const auto headerBytes = reader.take(header.size);
    const auto storedHash = reader.take(32);
    const auto storedMac = reader.take(32);
    if (!headerBytes || !storedHash || !storedMac)
        return KdbxError::Damaged;
    // This hash needs no key, so it is tested first: a mismatch means a damaged header whatever
    // the password. Once it holds, a failing authentication code below points to the credentials.
    if (!constantTimeEqual(sha256({*headerBytes}).view(), *storedHash))
        return KdbxError::Damaged;
    static const char kOne = 1;
    const crypto::SecretBytes hmacKeyBase =
        sha512({header.masterSeed, transformedKey.view(), QByteArrayView(&kOne, 1)});
    // The header's key uses the block index 2^64 - 1. KdbxWriter.cpp derives it the same way, and
    // the two must stay in step.
    QByteArray headerKey = hmacBlockKey(hmacKeyBase.view(), ~quint64{0});
    const QByteArray headerMac = hmacSha256(headerKey, {*headerBytes});
    crypto::wipeBytes(headerKey);
    if (!constantTimeEqual(headerMac, *storedMac))
        return KdbxError::WrongCredentials;

    // The blocks start after the header, its 32-byte hash and its 32-byte code: with a 250-byte
    // header, at offset 314.
    auto cipherText = readHmacBlocks(file.sliced(reader.position()), hmacKeyBase.view());
    if (!cipherText.ok())
        return cipherText.error();
    const crypto::SecretBytes key = sha256({header.masterSeed, transformedKey.view()});
    auto plain = decrypt(header, key, cipherText.value(), KdbxError::Damaged);
    if (!plain.ok())
        return plain.error();
    auto inner = inflated(header, std::move(plain.value()));
    if (!inner.ok())
        return inner.error();

    KdbxPayload payload;
    ByteReader fields(inner.value().view());
    while (true) {
        const auto id = fields.read<quint8>();
        const auto size = fields.read<qint32>();
        const auto data = fields.take(size.value_or(-1));
        // One test covers all three reads, so nothing may dereference id or data before it.
        if (fields.failed())
            return KdbxError::Damaged;
        if (*id == InnerEnd)
            break;
        // A stream id whose size is not 4 falls through to the last branch and is refused like an
        // unknown id. Binaries are passed over, and a repeated field overwrites the earlier value.
        if (*id == InnerStreamId && data->size() == 4)
            payload.innerStreamId = qFromLittleEndian<quint32>(data->data());
        else if (*id == InnerStreamKey)
            payload.innerStreamKey = crypto::SecretBytes::copyOf(*data);
        else if (*id != InnerBinary)
            return KdbxError::Damaged;
    }
    // The XML has no length of its own; it is whatever follows the end field. It is copied because
    // the view refers to a local buffer.
    payload.xml = crypto::SecretBytes::copyOf(inner.value().view().sliced(fields.position()));
    return payload;
}

Checked<KdbxPayload> openVersion3(QByteArrayView file, const KdbxHeader& header,
                                  const crypto::SecretBytes& transformedKey)
{
    const crypto::SecretBytes key = sha256({header.masterSeed, transformedKey.view()});
    const QByteArrayView cipherText = file.sliced(header.size);
    // The start bytes open the first two blocks: they tell a wrong key from a file damaged or cut short
    // further on, whose padding breaks just the same.
    if (header.cipher == KdbxHeader::Cipher::Aes256) {
        if (cipherText.size() < 32)
            return KdbxError::Damaged;
        // In CBC a block needs only its key and the cipher block before it, so the first two can
        // be opened without touching the rest.
        const crypto::SecretBytes start = aes256CbcDecryptBlocks(key.view(), header.encryptionIv, cipherText.first(32));
        if (!constantTimeEqual(start.view(), header.streamStartBytes))
            return KdbxError::WrongCredentials;
    }
    auto plain = decrypt(header, key, cipherText, KdbxError::Damaged);
    if (!plain.ok())
        return plain.error();
    const QByteArrayView opened = plain.value().view();
    // For ChaCha20, which skipped the early test, this is the first check of the key.
    if (opened.size() < 32 || !constantTimeEqual(opened.first(32), header.streamStartBytes))
        return KdbxError::WrongCredentials;
    auto blocks = readHashedBlocks(opened.sliced(32));
    if (!blocks.ok())
        return blocks.error();
    auto inner = inflated(header, crypto::SecretBytes::takeFrom(blocks.value()));
    if (!inner.ok())
        return inner.error();
    KdbxPayload payload;
    payload.xml = std::move(inner.value());
    payload.innerStreamId = header.innerRandomStreamId;
    payload.innerStreamKey = crypto::SecretBytes::copyOf(header.protectedStreamKey);
    // The outer header is not verified here; its hash is handed on for comparison with the copy
    // inside the XML.
    payload.headerHash = sha256({file.first(header.size)}).view().toByteArray();
    return payload;
}

} // namespace

Checked<KdbxPayload> openKdbxPayload(QByteArrayView file, const KdbxHeader& header,
                                     const crypto::SecretBytes& transformedKey)
{
    // Both functions slice the file at the header's size, and slicing past the end is not allowed.
    if (header.size > file.size())
        return KdbxError::Damaged;
    // Anything but major version 4 is taken as 3.1, which relies on KdbxHeader::parse having
    // refused other versions.
    return header.majorVersion == 4 ? openVersion4(file, header, transformedKey)
                                    : openVersion3(file, header, transformedKey);
}

} // namespace tamrel::exchange::kdbx
