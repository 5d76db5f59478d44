#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace tamrel::server {

class Clock;

// Counts failed sign-in steps per key (the e-mail address) in a sliding window; once `attempts` failures
// fall inside the window the key is refused until the oldest leaves it. In memory: a restart forgets.
class RateLimiter
{
public:
    RateLimiter(const Clock& clock, int attempts, qint64 windowMs)
        : m_clock(clock), m_attempts(attempts), m_windowMs(windowMs)
    {}

    // Throws 429 "rate_limited" while `key` is refused.
    void check(const QString& key);
    void recordFailure(const QString& key);
    void reset(const QString& key) { m_failures.remove(key); }

private:
    void forgetOld(const QString& key);

    const Clock& m_clock;
    int m_attempts;
    qint64 m_windowMs;
    QHash<QString, QList<qint64>> m_failures;
};

} // namespace tamrel::server
