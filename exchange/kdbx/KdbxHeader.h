#pragma once

#include "exchange/kdbx/Checked.h"
#include "exchange/kdbx/KdfParameters.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tamrel::exchange::kdbx {

// The outer, unencrypted header of a database (formats 3.1, 4.0 and 4.1).
struct KdbxHeader
{
    enum class Cipher { Aes256, ChaCha20 };

    quint16 majorVersion = 4;
    quint16 minorVersion = 1;
    Cipher cipher = Cipher::Aes256;
    bool gzip = false;
    QByteArray masterSeed;
    QByteArray encryptionIv;
    KdfParameters kdf;
    // Format 3.1 keeps the inner stream and a check of the key in the outer header.
    QByteArray protectedStreamKey;
    QByteArray streamStartBytes;
    quint32 innerRandomStreamId = 0;
    // Bytes from the start of the file through the end-of-header field.
    qsizetype size = 0;

    // Reads the header at the start of `file`. NotKdbx, UnsupportedVersion, UnknownCipher, UnknownKdf,
    // TooLarge (a field or the KDF past its bound) or Damaged. Cheap: derives nothing.
    static Checked<KdbxHeader> parse(QByteArrayView file);
    // A 4.x header with these values, through the end-of-header field.
    QByteArray serialize() const;
};

} // namespace tamrel::exchange::kdbx
