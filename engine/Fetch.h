#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace tamrel::engine {

struct FetchRequest
{
    QString method; // "GET", "POST", "PUT", "DELETE"
    QString url;
    QList<std::pair<QByteArray, QByteArray>> headers; // lower-case names
    std::optional<QByteArray> body;                   // JSON text, when the call has a body
};

// `transportFailed` when no answer arrived (connection, name resolution, TLS, a refused redirect).
struct FetchResponse
{
    bool transportFailed = false;
    int status = 0;
    QByteArray body;

    static FetchResponse failed() { return {true, 0, {}}; }
};

// Performs one HTTP request: no cookies, no caching, redirects treated as failures. On the desktop this is
// the host's HTTP bridge, limited to the configured server origin. Runs on the event loop; must not throw.
using FetchFunction = std::function<QCoro::Task<FetchResponse>(FetchRequest)>;

} // namespace tamrel::engine
