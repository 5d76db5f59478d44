#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tamrel::server {

// Faults that tests arm for the next requests to one path (exact, without the query), optionally for one
// method. Only reachable through the test hooks, which exist only on loopback with --test-hooks.
struct Fault
{
    enum class Kind {
        Error,     // a failure envelope with `status` and `code` (429, 401 "unauthorized", …)
        Html,      // 500 with an HTML body
        Malformed, // 200 {"ok":true,"data":{…}} whose data fits no answer shape
        Drop,      // the connection closes in the middle of the answer
        Close,     // the connection closes before any byte of the answer, the request unanswered
        Delay,     // the request is answered normally after `delayMs`
    };

    Kind kind = Kind::Error;
    QString path;
    QString method; // empty: any
    int remaining = 1;
    int status = 500;
    QString code;
    int delayMs = 0;
};

class FaultInjector
{
public:
    // Arms a fault from {path, method?, count?, kind, status?, code?, delayMs?}; throws ApiError 400.
    void arm(const QJsonObject& description);
    void clear() { m_faults.clear(); }
    // The first armed fault for this request, counted down; nullopt when none applies.
    std::optional<Fault> take(const QString& method, const QString& path);

private:
    QList<Fault> m_faults;
};

} // namespace tamrel::server
