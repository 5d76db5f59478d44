/*
 * Runs the reading steps in order of cost and dependency, ending at the first error. The header
 * and credentials are checked before the slow key derivation, so a file that is refused for its
 * format or KDF cost is turned away quickly.
 */
#include "exchange/kdbx/KdbxReader.h"

#include "exchange/kdbx/CompositeKey.h"
#include "exchange/kdbx/KdbxHeader.h"
#include "exchange/kdbx/KdbxLimits.h"
#include "exchange/kdbx/KdbxPayload.h"
#include "exchange/kdbx/KdbxXmlReader.h"

namespace tamrel::exchange {

KdbxReadResult readKdbx(const QByteArray& file, const KdbxCredentials& credentials)
{
    if (file.size() > kdbx::kMaxFileBytes)
        return KdbxError::TooLarge;
    const auto header = kdbx::KdbxHeader::parse(file);
    if (!header.ok())
        return header.error();
    const auto key = kdbx::compositeKey(credentials);
    if (!key.ok())
        return key.error();
    const crypto::SecretBytes transformed = header.value().kdf.transform(key.value());
    if (transformed.isEmpty())
        return KdbxError::TooLarge; // Argon2 could not have its memory
    auto payload = kdbx::openKdbxPayload(file, header.value(), transformed);
    if (!payload.ok())
        return payload.error();
    // The stream is set up from the opened payload, so a failure here is blamed on the file and
    // not on the credentials.
    auto stream = kdbx::InnerRandomStream::create(payload.value().innerStreamId, payload.value().innerStreamKey.view());
    if (!stream)
        return KdbxError::Damaged;
    auto entries = kdbx::readKdbxXml(payload.value().xml.view(), *stream, payload.value().headerHash);
    if (!entries.ok())
        return entries.error();
    return std::move(entries.value());
}

} // namespace tamrel::exchange
