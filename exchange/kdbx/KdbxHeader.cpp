/*
 * Converts between the bytes of the outer header and a KdbxHeader. Parsing first settles signature
 * and version, since the version decides how wide the field sizes are, then collects the raw
 * fields by id, and only after the end field checks and interprets them. The key derivation comes
 * from a dictionary in 4.x and from separate fields in 3.1. Serializing writes the 4.x layout
 * only, with the same ids and byte order.
 */
#include "exchange/kdbx/KdbxHeader.h"

#include "exchange/kdbx/ByteReader.h"
#include "exchange/kdbx/KdbxLimits.h"

#include <QUuid>
#include <QtEndian>

#include <optional>

namespace tamrel::exchange::kdbx {

namespace {

constexpr quint32 kSignature1 = 0x9AA2D903;
constexpr quint32 kSignature2 = 0xB54BFB67;
// Signatures of KeePass 1 files and of 2.x pre-releases: KeePass files, but not ones read here.
constexpr quint32 kSignature2KeePass1 = 0xB54BFB65;
constexpr quint32 kSignature2PreRelease = 0xB54BFB66;

const QUuid kAes256Uuid(QStringLiteral("{31c1f2e6-bf71-4350-be58-05216afc5aff}"));
const QUuid kChaCha20Uuid(QStringLiteral("{d6038a2b-8b6f-4cb5-a524-339a31dbb59a}"));

// Ids as stored in the file. The highest one sizes the arrays in parse and bounds the ids kept
// there, so a larger id added here has to take over that role.
enum Field : quint8 {
    EndOfHeader = 0,
    CipherId = 2,
    CompressionFlags = 3,
    MasterSeed = 4,
    TransformSeed = 5,
    TransformRounds = 6,
    EncryptionIv = 7,
    ProtectedStreamKey = 8,
    StreamStartBytes = 9,
    InnerRandomStreamId = 10,
    KdfParametersField = 11,
};

// The width must match exactly, so a field that never appeared (an empty array) and one of the
// wrong length both give nullopt.
template <typename T> std::optional<T> numberIn(const QByteArray& bytes)
{
    if (bytes.size() != static_cast<qsizetype>(sizeof(T)))
        return std::nullopt;
    return qFromLittleEndian<T>(bytes.constData());
}

template <typename T> void appendLittleEndian(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

Checked<KdbxHeader> KdbxHeader::parse(QByteArrayView file)
{
    ByteReader reader(file);
    const auto signature1 = reader.read<quint32>();
    const auto signature2 = reader.read<quint32>();
    if (!signature1 || !signature2 || *signature1 != kSignature1)
        return KdbxError::NotKdbx;
    // Tested ahead of the general mismatch so that these files are reported as an unsupported
    // version and not as something foreign.
    if (*signature2 == kSignature2KeePass1 || *signature2 == kSignature2PreRelease)
        return KdbxError::UnsupportedVersion;
    if (*signature2 != kSignature2)
        return KdbxError::NotKdbx;
    // The minor number comes first in the file: version 4.1 is stored as the bytes 01 00 04 00.
    const auto minor = reader.read<quint16>();
    const auto major = reader.read<quint16>();
    if (!minor || !major)
        return KdbxError::Damaged;
    const bool version3 = *major == 3 && *minor == 1;
    const bool version4 = *major == 4 && *minor <= 1;
    if (!version3 && !version4)
        return KdbxError::UnsupportedVersion;

    KdbxHeader header;
    header.majorVersion = *major;
    header.minorVersion = *minor;
    QByteArray fields[KdfParametersField + 1];
    bool seen[KdfParametersField + 1] = {};
    while (true) {
        const auto id = reader.read<quint8>();
        // Field sizes take four bytes in 4.x and two in 3.1. Reading the wrong width would shift
        // everything after the first field.
        const std::optional<quint32> size =
            version4 ? reader.read<quint32>() : std::optional<quint32>(reader.read<quint16>());
        if (!id || !size || reader.failed())
            return KdbxError::Damaged;
        // Both bounds are tested before the data is taken, so an oversized claim is TooLarge even
        // when the file is too short to hold it.
        if (*size > kMaxHeaderFieldBytes || reader.position() + *size > kMaxHeaderBytes)
            return KdbxError::TooLarge;
        const auto data = reader.take(*size);
        if (!data)
            return KdbxError::Damaged;
        // The end field's own data has been taken by now, so the position after the loop lies
        // behind it.
        if (*id == EndOfHeader)
            break;
        // Comments, public custom data and fields of later versions carry nothing needed here.
        if (*id <= KdfParametersField) {
            // A repeated field is refused, as otherwise the later copy would silently replace the
            // earlier one.
            if (seen[*id])
                return KdbxError::Damaged;
            seen[*id] = true;
            fields[*id] = data->toByteArray();
        }
    }
    // openKdbxPayload hashes exactly this many bytes and looks for the payload right behind them.
    header.size = reader.position();

    if (!seen[CipherId] || fields[CipherId].size() != 16)
        return KdbxError::Damaged;
    const QUuid cipher = QUuid::fromRfc4122(fields[CipherId]);
    if (cipher == kAes256Uuid)
        header.cipher = Cipher::Aes256;
    else if (cipher == kChaCha20Uuid)
        header.cipher = Cipher::ChaCha20;
    else
        return KdbxError::UnknownCipher;

    // Absent fields are still empty arrays here, so the size checks from here on also catch
    // missing ones.
    const auto compression = numberIn<quint32>(fields[CompressionFlags]);
    if (!compression || *compression > 1)
        return KdbxError::Damaged;
    header.gzip = *compression == 1;
    header.masterSeed = fields[MasterSeed];
    header.encryptionIv = fields[EncryptionIv];
    // The nonce length depends on the cipher, which is why the cipher is settled first: 16 bytes
    // for AES-CBC, 12 for ChaCha20.
    if (header.masterSeed.size() != 32 || header.encryptionIv.size() != (header.cipher == Cipher::Aes256 ? 16 : 12))
        return KdbxError::Damaged;

    if (version4) {
        const auto dictionary = VariantDictionary::parse(fields[KdfParametersField]);
        if (!dictionary)
            return KdbxError::Damaged;
        auto kdf = KdfParameters::fromDictionary(*dictionary);
        // The KDF's own error is passed on, keeping an unknown derivation or an excessive cost
        // distinct from damage.
        if (!kdf.ok())
            return kdf.error();
        header.kdf = std::move(kdf.value());
        return header;
    }

    const auto rounds = numberIn<quint64>(fields[TransformRounds]);
    const auto streamId = numberIn<quint32>(fields[InnerRandomStreamId]);
    // These fields exist for 3.1 alone. The 32 start bytes are what openVersion3 later compares
    // with the decrypted payload to recognize a wrong key.
    if (!rounds || !streamId || fields[StreamStartBytes].size() != 32 || fields[ProtectedStreamKey].isEmpty())
        return KdbxError::Damaged;
    auto kdf = KdfParameters::aesKdf(fields[TransformSeed], *rounds);
    if (!kdf.ok())
        return kdf.error();
    header.kdf = std::move(kdf.value());
    header.protectedStreamKey = fields[ProtectedStreamKey];
    header.streamStartBytes = fields[StreamStartBytes];
    header.innerRandomStreamId = *streamId;
    return header;
}

QByteArray KdbxHeader::serialize() const
{
    QByteArray out;
    appendLittleEndian<quint32>(out, kSignature1);
    appendLittleEndian<quint32>(out, kSignature2);
    appendLittleEndian<quint16>(out, minorVersion);
    appendLittleEndian<quint16>(out, majorVersion);
    // Writes one id byte, a four-byte size and the data, the layout parse expects for 4.x; the 3.1
    // members are not written.
    const auto field = [&out](quint8 id, const QByteArray& data) {
        out.append(static_cast<char>(id));
        appendLittleEndian<quint32>(out, static_cast<quint32>(data.size()));
        out.append(data);
    };
    QByteArray compression;
    appendLittleEndian<quint32>(compression, gzip ? 1 : 0);
    field(CipherId, (cipher == Cipher::Aes256 ? kAes256Uuid : kChaCha20Uuid).toRfc4122());
    field(CompressionFlags, compression);
    field(MasterSeed, masterSeed);
    field(EncryptionIv, encryptionIv);
    field(KdfParametersField, kdf.toDictionary().serialize());
    // Has to come last, since parse stops at this id. Its four data bytes count towards the header
    // size, making the field 1 + 4 + 4 = 9 bytes long.
    field(EndOfHeader, QByteArrayLiteral("\r\n\r\n"));
    return out;
}

} // namespace tamrel::exchange::kdbx
