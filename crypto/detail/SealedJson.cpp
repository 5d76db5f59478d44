/*
 * Turns JSON into encrypted envelopes and back. Sealing serialises an item and encrypts its body
 * and its name separately, each under its own context; opening decrypts one envelope and hands the
 * plaintext to a parser that accepts any JSON value. The contexts come from the caller, and
 * opening needs the same one that sealing used.
 */
#include "crypto/detail/SealedJson.h"

#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace tamrel::crypto::detail {

SecretBytes compactJson(const QJsonObject& object)
{
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return SecretBytes::takeFrom(json);
}

std::optional<QJsonValue> parseJsonValue(QByteArrayView utf8)
{
    if (!isWellFormedUtf8(utf8))
        return std::nullopt;
    // A leading byte-order mark is dropped so that it neither hides the first bracket from the
    // check below nor reaches the parser.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8 = utf8.sliced(3);
    const auto start = std::find_if(utf8.cbegin(), utf8.cend(),
                                    [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
    QJsonParseError error{};
    if (start != utf8.cend() && (*start == '{' || *start == '[')) {
        // Every item is an object: parsed where it lies, trailing text after it makes the parse fail.
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    // The document parser takes only objects and arrays at the top level; a one-element array carries any
    // other value through it.
    QByteArray wrapped;
    // Reserving the full size up front keeps the appends from reallocating, which would leave
    // plaintext in a freed buffer that wipeBytes cannot reach.
    wrapped.reserve(utf8.size() + 2);
    wrapped.append('[').append(utf8).append(']');
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // Wiped before the result is examined, so the failure return is covered too.
    wipeBytes(wrapped);
    // The size check refuses text that is valid only inside the brackets: "1,2" becomes two
    // elements and blank text none. Text such as "1],[2" already fails to parse.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

SealedItem sealItemWithContexts(const KeyHandle& key, const QString& lowerId, const QJsonObject& item,
                                QByteArrayView bodyContext, QByteArrayView nameContext)
{
    const SecretBytes body = compactJson(item);
    // The name is also part of the body, so both are sealed from the same `item` to keep them in
    // agreement. A missing or non-string name is sealed as an empty string.
    const SecretBytes name = utf8Encode(item.value(QStringLiteral("name")).toString());
    SealedItem sealed;
    sealed.id = lowerId;
    sealed.body = sealEnvelope(key, body.view(), bodyContext);
    sealed.name = sealEnvelope(key, name.view(), nameContext);
    return sealed;
}

QJsonValue openJsonEnvelope(const KeyHandle& key, const EncryptedEnvelope& envelope, QByteArrayView context,
                            const QString& notJsonMessage)
{
    // Whatever openEnvelope raises passes through unchanged; `notJsonMessage` is used only once
    // decryption has succeeded.
    const SecretBytes plaintext = openEnvelope(key, envelope, context);
    std::optional<QJsonValue> value = parseJsonValue(plaintext.view());
    if (!value)
        throw CryptoError::invalidItem(notJsonMessage);
    return *value;
}

} // namespace tamrel::crypto::detail
