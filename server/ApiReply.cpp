/*
 * Serialises handler results and ApiErrors into compact JSON envelopes, and passes raw bodies
 * through unwrapped.
 */
#include "server/ApiReply.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace tamrel::server {

ApiReply ApiReply::ok(const QJsonValue& data)
{
    const QJsonObject envelope{{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
    return {200, QJsonDocument(envelope).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json")};
}

ApiReply ApiReply::failure(const ApiError& error)
{
    QJsonObject detail = error.extra();
    // Inserted after the extras are copied, because insert replaces an existing value: an extra
    // member named "code" cannot hide the error's own code.
    detail.insert(QStringLiteral("code"), error.code());
    const QJsonObject envelope{{QStringLiteral("ok"), false}, {QStringLiteral("error"), detail}};
    return {error.status(), QJsonDocument(envelope).toJson(QJsonDocument::Compact),
            QByteArrayLiteral("application/json")};
}

ApiReply ApiReply::raw(int status, QByteArray body, QByteArray contentType)
{
    return {status, std::move(body), std::move(contentType)};
}

} // namespace tamrel::server
