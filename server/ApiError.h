#pragma once

#include <QJsonObject>
#include <QString>

#include <exception>

namespace tamrel::server {

// A refusal that reaches the client as a failure envelope: HTTP status, code and any extra members of
// `error` (ticket, methods, attemptsLeft, a diagnostic message). Handlers throw it; the router answers it.
class ApiError : public std::exception
{
public:
    ApiError(int status, QString code, QJsonObject extra = {});

    int status() const { return m_status; }
    const QString& code() const { return m_code; }
    const QJsonObject& extra() const { return m_extra; }
    const char* what() const noexcept override { return "api error"; }

    // 400 "bad_request" with a message naming what was wrong with the request.
    static ApiError badRequest(const QString& message);
    // 401 "unauthorized": no session behind the bearer token.
    static ApiError unauthorized();
    static ApiError notFound();

private:
    int m_status;
    QString m_code;
    QJsonObject m_extra;
};

} // namespace tamrel::server
