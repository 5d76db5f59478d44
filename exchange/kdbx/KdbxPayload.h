#pragma once

#include "crypto/SecretBytes.h"
#include "exchange/kdbx/Checked.h"
#include "exchange/kdbx/KdbxHeader.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tamrel::exchange::kdbx {

// What the encrypted part of a database holds once opened: the inner XML and the key stream for its
// protected values.
struct KdbxPayload
{
    crypto::SecretBytes xml;
    quint32 innerStreamId = 0;
    crypto::SecretBytes innerStreamKey;
    // Format 3.1 repeats this hash of the outer header inside the XML; empty for 4.x.
    QByteArray headerHash;
};

// Opens the payload of `file` with the key derived from its header's KDF. For 4.x the header's hash
// (Damaged) and authentication code (WrongCredentials) are checked before anything is decrypted, then
// every block's code (Damaged); for 3.1 the stream start bytes (WrongCredentials) and the block hashes.
// TooLarge when the inflated payload passes its bound. Cheap beyond the decryption itself: runs no KDF.
Checked<KdbxPayload> openKdbxPayload(QByteArrayView file, const KdbxHeader& header,
                                     const crypto::SecretBytes& transformedKey);

} // namespace tamrel::exchange::kdbx
