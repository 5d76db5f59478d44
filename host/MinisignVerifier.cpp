/*
 * Decodes a minisign public key once, in the constructor, and checks signature texts against it
 * with OpenSSL. Key and signature texts share the same helpers: plainText undoes an outer Base64
 * layer, lines splits the result and strictBase64 decodes single lines, whose exact length is
 * tested before they are cut up. verify needs two Ed25519 signatures to hold, one over the file or
 * its hash and one over the first signature plus the trusted comment.
 */
#include "host/MinisignVerifier.h"

#include <QByteArrayList>

#include <openssl/evp.h>

#include <memory>

namespace tamrel::host {
namespace {

constexpr qsizetype kKeyIdSize = 8;
constexpr qsizetype kPublicKeySize = 32;
constexpr qsizetype kSignatureSize = 64;
const QByteArray kUntrustedPrefix = QByteArrayLiteral("untrusted comment:");
const QByteArray kTrustedPrefix = QByteArrayLiteral("trusted comment: ");

QByteArray strictBase64(const QByteArray& text)
{
    // Abort mode makes a stray character fail the whole decoding instead of being skipped. The
    // failure becomes an empty array, which the callers' prefix and size tests turn down.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// The armoured texts may arrive as written by minisign or Base64-encoded into one line (the form release
// manifests carry); both become the plain text here.
QByteArray plainText(const QString& given)
{
    QByteArray text = given.trimmed().toUtf8();
    if (!text.startsWith(kUntrustedPrefix)) {
        // A bare key line is valid Base64 too, but it decodes to bytes that begin with "Ed", so
        // the prefix test below leaves it as given.
        const QByteArray decoded = strictBase64(text);
        if (decoded.startsWith(kUntrustedPrefix))
            text = decoded;
    }
    return text;
}

QByteArrayList lines(const QByteArray& text)
{
    QByteArrayList result = text.split('\n');
    for (QByteArray& line : result) {
        // The trusted comment is verified byte for byte, so the carriage return of a CRLF text
        // must not stay on it.
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return result;
}

bool ed25519Verify(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message)
{
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                        static_cast<size_t>(publicKey.size())),
            &EVP_PKEY_free);
    Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing, which is also why the message goes
    // in as one piece below.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 1 for a match and 0 or a negative value otherwise, so a plain truth test
    // would accept errors.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

QByteArray blake2b512(const QByteArray& data)
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), reinterpret_cast<unsigned char*>(digest.data()),
                   &length, EVP_blake2b512(), nullptr) != 1)
        return {};
    digest.truncate(length);
    return digest;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

MinisignVerifier::MinisignVerifier(const QString& publicKeyText)
{
    QByteArray keyLine;
    const QByteArray text = plainText(publicKeyText);
    if (text.startsWith(kUntrustedPrefix)) {
        const QByteArrayList all = lines(text);
        if (all.size() >= 2)
            keyLine = all.at(1).trimmed();
    } else {
        keyLine = text;
    }
    const QByteArray decoded = strictBase64(keyLine);
    // "Ed", key id and key make 2 + 8 + 32 = 42 bytes. Anything else leaves both members empty, so
    // isValid() is false and verify refuses every signature.
    if (decoded.size() != 2 + kKeyIdSize + kPublicKeySize || !decoded.startsWith("Ed"))
        return;
    m_keyId = decoded.mid(2, kKeyIdSize);
    m_publicKey = decoded.mid(2 + kKeyIdSize);
}

bool MinisignVerifier::verify(const QByteArray& data, const QString& signatureText, QString* error) const
{
    if (!isValid())
        return fail(error, invalidKeyText());
    const QString malformed = QStringLiteral("the update signature is not a valid minisign signature");
    const QByteArray text = plainText(signatureText);
    const QByteArrayList all = lines(text);
    if (all.size() < 4 || !all.at(0).startsWith(kUntrustedPrefix) || !all.at(2).startsWith(kTrustedPrefix))
        return fail(error, malformed);
    const QByteArray signatureBlock = strictBase64(all.at(1).trimmed());
    const QByteArray globalSignature = strictBase64(all.at(3).trimmed());
    // The block is 2 + 8 + 64 = 74 bytes, the global signature 64 bytes with nothing in front. The
    // fixed offsets used below rely on this test.
    if (signatureBlock.size() != 2 + kKeyIdSize + kSignatureSize || globalSignature.size() != kSignatureSize)
        return fail(error, malformed);

    const QByteArray algorithm = signatureBlock.left(2);
    const bool prehashed = algorithm == "ED";
    if (!prehashed && algorithm != "Ed")
        return fail(error, QStringLiteral("the update signature uses an unsupported algorithm"));
    if (signatureBlock.mid(2, kKeyIdSize) != m_keyId)
        return fail(error, QStringLiteral("the update was signed with another key"));

    const QByteArray signature = signatureBlock.mid(2 + kKeyIdSize);
    const QByteArray message = prehashed ? blake2b512(data) : data;
    // A null array means a failed hash here. In the legacy form it can simply be empty data, so
    // that case goes on to the signature check.
    if (message.isNull() && prehashed)
        return fail(error, mismatchText());
    if (!ed25519Verify(m_publicKey, signature, message))
        return fail(error, mismatchText());
    // minisign binds the trusted comment to the file signature; an altered comment means an altered release.
    const QByteArray trustedComment = all.at(2).mid(kTrustedPrefix.size());
    // The signed bytes are the 64 signature bytes, without algorithm and key id, followed by the
    // comment without its prefix.
    if (!ed25519Verify(m_publicKey, globalSignature, signature + trustedComment))
        return fail(error,
                    QStringLiteral("the trusted comment of the update signature is not signed by the update key"));
    return true;
}

QString MinisignVerifier::invalidKeyText()
{
    return QStringLiteral("the updater public key is not a valid minisign key");
}

QString MinisignVerifier::mismatchText()
{
    return QStringLiteral("the update signature does not match the downloaded file");
}

} // namespace tamrel::host
