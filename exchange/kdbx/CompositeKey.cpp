/*
 * Derives the key material for a database from a password, a key file or both. A key file is tried
 * as XML first, then as 32 raw bytes, then as 64 hex digits, and is otherwise hashed whole. The
 * password hash and the key file's key are then hashed together into the composite key.
 */
#include "exchange/kdbx/CompositeKey.h"

#include "exchange/kdbx/KdbxCrypto.h"

#include <QXmlStreamReader>

#include <optional>

namespace tamrel::exchange::kdbx {

namespace {

// True for empty text as well, so callers check the length themselves.
bool isHex(QByteArrayView text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// nullopt when the file is not an XML key file at all, so that it is hashed like any other file.
std::optional<Checked<crypto::SecretBytes>> xmlKeyFileKey(QByteArrayView keyFile)
{
    if (!keyFile.trimmed().startsWith('<'))
        return std::nullopt;
    // fromRawData does not copy the bytes; the view must stay valid while the reader runs.
    QXmlStreamReader xml(QByteArray::fromRawData(keyFile.data(), keyFile.size()));
    QString version;
    QString hash;
    QByteArray data;
    bool inKey = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // A document with a DTD is not read as an XML key file and falls through to the other
        // forms.
        if (token == QXmlStreamReader::DTD)
            return std::nullopt;
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"Version") {
                version = xml.readElementText().trimmed();
            } else if (xml.name() == u"Key") {
                inKey = true;
            } else if (xml.name() == u"Data" && inKey) {
                // The attribute has to be read first, as readElementText() moves the reader on to
                // the end of the element.
                hash = xml.attributes().value(QLatin1String("Hash")).toString();
                data = xml.readElementText().toLatin1();
            }
        }
    }
    if (xml.hasError() || data.isEmpty())
        return std::nullopt;

    if (version.startsWith(u"1.")) {
        // Text that is not strict Base64 makes the file an ordinary one, to be hashed whole,
        // whereas a bad 2.x key is refused below.
        auto decoded = QByteArray::fromBase64Encoding(data.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        crypto::wipeBytes(data);
        if (!decoded)
            return std::nullopt;
        return Checked<crypto::SecretBytes>(crypto::SecretBytes::takeFrom(*decoded));
    }
    if (version.startsWith(u"2.")) {
        // The hex digits may be spread over groups and lines: simplified() turns each run of white
        // space into one space, and the spaces are then removed.
        QByteArray hex = data.simplified().replace(' ', QByteArray());
        crypto::wipeBytes(data);
        if (hex.size() != 64 || !isHex(hex))
            return Checked<crypto::SecretBytes>(KdbxError::WrongCredentials);
        QByteArray raw = QByteArray::fromHex(hex);
        crypto::wipeBytes(hex);
        crypto::SecretBytes key = crypto::SecretBytes::takeFrom(raw);
        const QByteArray expected = QByteArray::fromHex(hash.toLatin1());
        const crypto::SecretBytes digest = sha256({key.view()});
        // The Hash attribute holds the first 4 bytes of the key's SHA-256, as 8 hex digits, so a
        // mistyped key is noticed here.
        if (expected.size() != 4 || digest.view().first(4) != expected)
            return Checked<crypto::SecretBytes>(KdbxError::WrongCredentials);
        return Checked<crypto::SecretBytes>(std::move(key));
    }
    return std::nullopt;
}

} // namespace

Checked<crypto::SecretBytes> keyFileKey(QByteArrayView keyFile)
{
    if (auto fromXml = xmlKeyFileKey(keyFile))
        return std::move(*fromXml);
    if (keyFile.size() == 32)
        return crypto::SecretBytes::copyOf(keyFile);
    if (keyFile.size() == 64 && isHex(keyFile)) {
        QByteArray raw = QByteArray::fromHex(keyFile.toByteArray());
        return crypto::SecretBytes::takeFrom(raw);
    }
    return sha256({keyFile});
}

Checked<crypto::SecretBytes> compositeKey(const KdbxCredentials& credentials)
{
    // A password that is set but empty counts as given and adds the hash of zero bytes.
    if (!credentials.password && !credentials.keyFile)
        return KdbxError::WrongCredentials;
    crypto::SecretBytes passwordHash;
    if (credentials.password) {
        QByteArray utf8 = credentials.password->toUtf8();
        passwordHash = sha256({utf8});
        crypto::wipeBytes(utf8);
    }
    crypto::SecretBytes fileKey;
    if (credentials.keyFile) {
        auto key = keyFileKey(*credentials.keyFile);
        if (!key.ok())
            return key.error();
        fileKey = std::move(key.value());
    }
    // The order is fixed: password first, then key file. Swapping them gives another key.
    return sha256({passwordHash.view(), fileKey.view()});
}

} // namespace tamrel::exchange::kdbx
