/*
 * Translates the session, PIN and hello records between their structs and JSON text. Reading has
 * two stages: `checked` parses the text and holds it against the record's shape, then the parse
 * function copies the strings out and, for PIN and hello, decodes the binary fields. Writing
 * checks nothing, so a value that the shape refuses is still written and then reads back as
 * nothing. The field names stand in shape, reader and writer and must change together.
 */
#include "engine/StoredRecords.h"

#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "engine/EngineLog.h"
#include "engine/OrderedJsonObject.h"
#include "engine/Shape.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tamrel::engine {
namespace {

const Shape& desktopTokenShape()
{
    // The pattern must cover the whole text, so a token has 4 + 43 = 47 characters; one of 46
    // fails.
    static const Shape shape = Shape::matching(QStringLiteral("tmd_[A-Za-z0-9_-]{43}"));
    return shape;
}

const Shape& sessionRecordShape()
{
    // The final `true` makes the record strict: a field added to the writer but not to this list
    // would make every newly written record count as absent.
    static const Shape shape = Shape::record({required(QStringLiteral("token"), desktopTokenShape()),
                                              required(QStringLiteral("email"), Shape::string(0, 254)),
                                              required(QStringLiteral("deviceId"), Shape::uuid())},
                                             true);
    return shape;
}

const Shape& pinRecordShape()
{
    // The four binary fields are only required to be strings here; bad Base64 comes to light when
    // parsePinRecord decodes them.
    static const Shape shape = Shape::record(
        {required(QStringLiteral("deviceId"), Shape::uuid()), required(QStringLiteral("pinSalt"), Shape::string()),
         required(QStringLiteral("iv"), Shape::string()), required(QStringLiteral("ciphertext"), Shape::string()),
         required(QStringLiteral("tag"), Shape::string())},
        true);
    return shape;
}

const Shape& helloRecordShape()
{
    static const Shape shape = Shape::record(
        {required(QStringLiteral("deviceId"), Shape::uuid()), required(QStringLiteral("iv"), Shape::string()),
         required(QStringLiteral("ciphertext"), Shape::string()), required(QStringLiteral("tag"), Shape::string())},
        true);
    return shape;
}

std::optional<QJsonObject> checked(const QString& text, const Shape& shape)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse gives a null document, so this one test covers broken JSON and a
    // top-level array alike.
    if (!document.isObject())
        return std::nullopt;
    const ShapeResult result = shape.check(document.object());
    if (!result.ok)
        return std::nullopt;
    return result.value.toObject();
}

// Can throw CryptoError, so callers decode inside their try block. The record must have passed its
// shape first, since a missing field would read as an empty string here.
QByteArray storedBytes(const QJsonObject& record, const QString& field)
{
    return crypto::base64ToBytes(record.value(field).toString());
}

QString base64(const QByteArray& bytes)
{
    return crypto::bytesToBase64(bytes);
}

} // namespace

std::optional<StoredSession> parseStoredSession(const QString& text)
{
    const std::optional<QJsonObject> record = checked(text, sessionRecordShape());
    if (!record)
        return std::nullopt;
    // Filled by position from three strings, so a swapped pair would still compile.
    return StoredSession{record->value(QStringLiteral("token")).toString(),
                         record->value(QStringLiteral("email")).toString(),
                         record->value(QStringLiteral("deviceId")).toString()};
}

QByteArray storedSessionJson(const StoredSession& session)
{
    return OrderedJsonObject()
        .add(QStringLiteral("token"), session.token)
        .add(QStringLiteral("email"), session.email)
        .add(QStringLiteral("deviceId"), session.deviceId)
        .toJson();
}

std::optional<crypto::PinBlob> parsePinRecord(const QString& text)
{
    const std::optional<QJsonObject> record = checked(text, pinRecordShape());
    if (!record)
        return std::nullopt;
    try {
        return crypto::PinBlob{
            record->value(QStringLiteral("deviceId")).toString(), storedBytes(*record, QStringLiteral("pinSalt")),
            storedBytes(*record, QStringLiteral("iv")), storedBytes(*record, QStringLiteral("ciphertext")),
            storedBytes(*record, QStringLiteral("tag"))};
    } catch (const crypto::CryptoError&) {
        logSwallowedFailure(QStringLiteral("reading the stored PIN record"));
        return std::nullopt;
    }
}

QByteArray pinRecordJson(const crypto::PinBlob& blob)
{
    // The salt is kept beside the wrapped key because unlockWithPin derives the PIN key from it
    // again.
    return OrderedJsonObject()
        .add(QStringLiteral("deviceId"), blob.deviceId)
        .add(QStringLiteral("pinSalt"), base64(blob.pinSalt))
        .add(QStringLiteral("iv"), base64(blob.iv))
        .add(QStringLiteral("ciphertext"), base64(blob.ciphertext))
        .add(QStringLiteral("tag"), base64(blob.tag))
        .toJson();
}

std::optional<crypto::HelloBlob> parseHelloRecord(const QString& text)
{
    const std::optional<QJsonObject> record = checked(text, helloRecordShape());
    if (!record)
        return std::nullopt;
    try {
        crypto::HelloBlob blob{
            record->value(QStringLiteral("deviceId")).toString(), storedBytes(*record, QStringLiteral("iv")),
            storedBytes(*record, QStringLiteral("ciphertext")), storedBytes(*record, QStringLiteral("tag"))};
        // Counts decoded bytes: an iv of 16 unpadded Base64 characters gives 12 and passes, while
        // one of 20 gives at least 13 and is refused.
        if (blob.iv.size() != 12 || blob.ciphertext.size() != 32 || blob.tag.size() != 16)
            return std::nullopt;
        return blob;
    } catch (const crypto::CryptoError&) {
        logSwallowedFailure(QStringLiteral("reading the stored hello record"));
        return std::nullopt;
    }
}

QByteArray helloRecordJson(const crypto::HelloBlob& blob)
{
    return OrderedJsonObject()
        .add(QStringLiteral("deviceId"), blob.deviceId)
        .add(QStringLiteral("iv"), base64(blob.iv))
        .add(QStringLiteral("ciphertext"), base64(blob.ciphertext))
        .add(QStringLiteral("tag"), base64(blob.tag))
        .toJson();
}

} // namespace tamrel::engine
