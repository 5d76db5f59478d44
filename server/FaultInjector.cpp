/*
 * Holds the faults that tests arm and hands them out to matching requests. arm() turns a JSON
 * description into a Fault and appends it only once it has passed the checks, so a refused one
 * arms nothing. take() returns a copy of the first match and uses up one of its counts.
 */
#include "server/FaultInjector.h"

#include "server/ApiError.h"
#include "server/JsonFields.h"

#include <algorithm>

namespace tamrel::server {

void FaultInjector::arm(const QJsonObject& description)
{
    const JsonFields fields(description);
    Fault fault;
    const QString kind = fields.text(QStringLiteral("kind"), 16);
    if (kind == QStringLiteral("error"))
        fault.kind = Fault::Kind::Error;
    else if (kind == QStringLiteral("html"))
        fault.kind = Fault::Kind::Html;
    else if (kind == QStringLiteral("malformed"))
        fault.kind = Fault::Kind::Malformed;
    else if (kind == QStringLiteral("drop"))
        fault.kind = Fault::Kind::Drop;
    else if (kind == QStringLiteral("close"))
        fault.kind = Fault::Kind::Close;
    else if (kind == QStringLiteral("delay"))
        fault.kind = Fault::Kind::Delay;
    else
        throw ApiError::badRequest(QStringLiteral("kind must be error, html, malformed, drop, close or delay"));
    fault.path = fields.text(QStringLiteral("path"), 2048);
    // take() compares methods exactly, so "get" is stored as "GET".
    fault.method = fields.optionalText(QStringLiteral("method"), 8).value_or(QString()).toUpper();
    fault.remaining = fields.has(QStringLiteral("count")) ? int(fields.integer(QStringLiteral("count"))) : 1;
    if (fault.kind == Fault::Kind::Error) {
        fault.status = int(fields.integer(QStringLiteral("status")));
        fault.code = fields.text(QStringLiteral("code"), 64);
        if (fault.status < 100 || fault.status > 599)
            throw ApiError::badRequest(QStringLiteral("status must be an HTTP status"));
    }
    // Delays outside the range are clamped, not refused: -5 becomes 0 and 90000 becomes 60000.
    if (fault.kind == Fault::Kind::Delay)
        fault.delayMs = static_cast<int>(std::clamp<qint64>(fields.integer(QStringLiteral("delayMs")), 0, 60000));
    if (fault.remaining < 1)
        throw ApiError::badRequest(QStringLiteral("count must be positive"));
    m_faults.append(fault);
}

std::optional<Fault> FaultInjector::take(const QString& method, const QString& path)
{
    // The order of arming decides: of two faults that fit the same request, the second is used
    // only when the first has run out.
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault& fault = m_faults[i];
        if (fault.path != path || (!fault.method.isEmpty() && fault.method != method))
            continue;
        // Copied first, because removeAt() would leave the reference `fault` dangling.
        Fault taken = fault;
        if (--fault.remaining == 0)
            m_faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

} // namespace tamrel::server
