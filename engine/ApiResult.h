#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace tamrel::engine {

// The outcome of one server call. Success carries the checked answer (fields its shape does not list
// dropped); failure carries the HTTP status (0 when no usable answer arrived) and a code. Server calls
// never fail by exception.
struct ApiResult
{
    bool ok = false;
    QJsonValue data;
    int status = 0;
    QString code;
    QString ticket; // only when the server sent a non-empty one
    std::optional<QStringList> methods;
    std::optional<qint64> attemptsLeft;

    QJsonObject object() const { return data.toObject(); }
    bool isNetworkFailure() const { return !ok && status == 0 && code == QStringLiteral("network"); }

    static ApiResult success(QJsonValue checked)
    {
        ApiResult result;
        result.ok = true;
        result.data = std::move(checked);
        return result;
    }
    static ApiResult failure(int status, QString code)
    {
        ApiResult result;
        result.status = status;
        result.code = std::move(code);
        return result;
    }
};

} // namespace tamrel::engine
