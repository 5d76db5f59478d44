/*
 * Turns a request body or a query parameter into typed values, and throws a bad request that names
 * the member at fault. The readers share one parsed object and never change it, so they can run in
 * any order. Checks stack up: base64 reads through text, and text through optionalText, so a wrong
 * type or excess length is caught before decoding starts. canonicalUuid reports a mismatch with
 * nullopt and leaves the error to its caller.
 */
#include "server/JsonFields.h"

#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "server/ApiError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace tamrel::server {
namespace {

constexpr double kMaxSafeInteger = 9007199254740991.0;
constexpr qsizetype kMaxBase64Chars = 1000000;

ApiError fieldError(const QString& name, const QString& problem)
{
    return ApiError::badRequest(name + QStringLiteral(" ") + problem);
}

} // namespace

JsonFields JsonFields::parse(const QByteArray& body)
{
    // A body of nothing but whitespace counts as empty too, so members then fail as missing
    // instead of the body as malformed.
    if (body.trimmed().isEmpty())
        return JsonFields(QJsonObject());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ApiError::badRequest(QStringLiteral("the body must be a JSON object"));
    return JsonFields(document.object());
}

QString JsonFields::text(const QString& name, qsizetype maxLength) const
{
    const std::optional<QString> value = optionalText(name, maxLength);
    if (!value)
        throw fieldError(name, QStringLiteral("is required"));
    return *value;
}

std::optional<QString> JsonFields::optionalText(const QString& name, qsizetype maxLength) const
{
    // Only an absent member gives nullopt. An explicit JSON null is not undefined, so it fails the
    // string check below.
    const QJsonValue value = m_object.value(name);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw fieldError(name, QStringLiteral("must be a string"));
    QString text = value.toString();
    if (text.size() > maxLength)
        throw fieldError(name, QStringLiteral("is too long"));
    return text;
}

QByteArray JsonFields::base64(const QString& name, qsizetype exactBytes) const
{
    const QString text = this->text(name, kMaxBase64Chars);
    QByteArray bytes;
    try {
        bytes = crypto::base64ToBytes(text);
    } catch (const crypto::CryptoError&) {
        throw fieldError(name, QStringLiteral("must be standard Base64"));
    }
    // The default of -1 skips this check. The length is that of the decoded bytes, not of the
    // Base64 text.
    if (exactBytes >= 0 && bytes.size() != exactBytes)
        throw fieldError(name, QStringLiteral("must hold %1 bytes").arg(exactBytes));
    return bytes;
}

qint64 JsonFields::integer(const QString& name) const
{
    const QJsonValue value = m_object.value(name);
    if (value.isUndefined())
        throw fieldError(name, QStringLiteral("is required"));
    // A value that is not a number becomes NaN. Beyond 2^53 − 1 a double can no longer tell
    // neighbouring integers apart, so larger values are refused before the cast; 3.0 passes and
    // 3.5 does not.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) > kMaxSafeInteger)
        throw fieldError(name, QStringLiteral("must be an integer"));
    return static_cast<qint64>(number);
}

std::optional<bool> JsonFields::optionalBoolean(const QString& name) const
{
    const QJsonValue value = m_object.value(name);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isBool())
        throw fieldError(name, QStringLiteral("must be a boolean"));
    return value.toBool();
}

qint64 queryInteger(const QUrlQuery& query, const QString& name)
{
    // A missing parameter reads as an empty string and fails for want of a digit. Sixteen digits
    // stay far below the qint64 limit, so toLongLong cannot overflow.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,16}$"));
    const QString text = query.queryItemValue(name, QUrl::FullyDecoded);
    if (!decimal.match(text).hasMatch())
        throw ApiError::badRequest(name + QStringLiteral(" must be a decimal integer"));
    return text.toLongLong();
}

std::optional<QString> canonicalUuid(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString lower = text.toLower();
    if (!uuid.match(lower).hasMatch())
        return std::nullopt;
    return lower;
}

} // namespace tamrel::server
