/*
 * Classifies failed server calls: toErrorKey picks the key to report, and isUnauthorized singles
 * out a revoked session, which toErrorKey would report only as "error".
 */
#include "engine/ErrorKeys.h"

#include <QStringList>

namespace tamrel::engine {

QString toErrorKey(const ApiResult& failure)
{
    if (failure.status == 0)
        return failure.code == QStringLiteral("network") ? QStringLiteral("network") : QStringLiteral("error");
    // Decided before the code is looked at, so a 429 carrying "pin_locked" still gives
    // "rate_limited".
    if (failure.status == 429)
        return QStringLiteral("rate_limited");
    static const QStringList passedThrough{QStringLiteral("invalid_credentials"),   QStringLiteral("email_unverified"),
                                           QStringLiteral("account_suspended"),     QStringLiteral("device_limit"),
                                           QStringLiteral("invalid_second_factor"), QStringLiteral("ticket_expired"),
                                           QStringLiteral("wrong_password"),        QStringLiteral("plan_feature"),
                                           QStringLiteral("invalid_pin"),           QStringLiteral("pin_locked"),
                                           QStringLiteral("vault_setup_required")};
    // A code missing from the list becomes "error", so a new server code stays generic until it is
    // added above.
    return passedThrough.contains(failure.code) ? failure.code : QStringLiteral("error");
}

bool isUnauthorized(const ApiResult& failure)
{
    return !failure.ok && failure.status == 401 && failure.code == QStringLiteral("unauthorized");
}

} // namespace tamrel::engine
