/*
 * Drives the KeePass reader stage by stage for the fuzz targets and the corpus replay. Each stage
 * needs the result of the one before, so readKdbxFile returns quietly at the first that fails.
 * readKdbxXml skips them all and starts at the XML.
 */
#include "tests/fuzz/KdbxFuzzEntries.h"

#include "exchange/kdbx/CompositeKey.h"
#include "exchange/kdbx/InnerRandomStream.h"
#include "exchange/kdbx/KdbxHeader.h"
#include "exchange/kdbx/KdbxPayload.h"
#include "exchange/kdbx/KdbxXmlReader.h"

namespace tamrel::fuzz {

namespace {

// One iteration must stay in microseconds whatever the header asks for.
bool cheapKdf(const exchange::kdbx::KdfParameters& kdf)
{
    // AES-KDF is limited by its rounds alone; the memory and parallelism limits below concern the
    // other kinds.
    if (kdf.kind == exchange::kdbx::KdfParameters::Kind::AesKdf)
        return kdf.rounds <= 1000;
    return kdf.memoryBytes <= 64 * 1024 && kdf.rounds <= 2 && kdf.parallelism <= 2;
}

} // namespace

void readKdbxFile(const QByteArray& input)
{
    using namespace exchange::kdbx;
    const auto header = KdbxHeader::parse(input);
    if (!header.ok())
        return;
    exchange::KdbxCredentials credentials;
    credentials.password = QString::fromLatin1(kFuzzPassword);
    const auto key = compositeKey(credentials);
    const crypto::SecretBytes transformed = cheapKdf(header.value().kdf)
                                                ? header.value().kdf.transform(key.value())
                                                : crypto::SecretBytes::copyOf(QByteArray(32, '\x42'));
    if (transformed.isEmpty())
        return;
    const auto payload = openKdbxPayload(input, header.value(), transformed);
    if (!payload.ok())
        return;
    // The stream id comes from the input, so there may be no stream for it.
    auto stream = InnerRandomStream::create(payload.value().innerStreamId, payload.value().innerStreamKey.view());
    if (stream)
        exchange::kdbx::readKdbxXml(payload.value().xml.view(), *stream, payload.value().headerHash);
}

void readKdbxXml(const QByteArray& input)
{
    // The id and key must match those MakeKdbxSeeds writes written.xml with, or its protected
    // values decode to noise.
    auto stream = exchange::kdbx::InnerRandomStream::create(3, QByteArray(64, '\x24'));
    exchange::kdbx::readKdbxXml(input, *stream);
}

} // namespace tamrel::fuzz
