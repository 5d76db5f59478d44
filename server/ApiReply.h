#pragma once

#include "server/ApiError.h"

#include <QByteArray>
#include <QJsonValue>

namespace tamrel::server {

// One HTTP answer as the transport writes it.
struct ApiReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/json");

    // 200 {"ok":true,"data":data}
    static ApiReply ok(const QJsonValue& data);
    // status {"ok":false,"error":{"code", …extra}}
    static ApiReply failure(const ApiError& error);
    static ApiReply raw(int status, QByteArray body, QByteArray contentType);
};

} // namespace tamrel::server
