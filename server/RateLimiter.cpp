/*
 * Keeps the times of recent failures per key and prunes expired ones before each check or new
 * entry; check itself records nothing, so callers report failures through recordFailure.
 */
#include "server/RateLimiter.h"

#include "server/ApiError.h"
#include "server/Clock.h"

namespace tamrel::server {

void RateLimiter::forgetOld(const QString& key)
{
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return;
    // A failure exactly windowMs old is already dropped.
    const qint64 oldestKept = m_clock.nowMs() - m_windowMs;
    it->removeIf([oldestKept](qint64 at) { return at <= oldestKept; });
    if (it->isEmpty())
        m_failures.erase(it);
}

void RateLimiter::check(const QString& key)
{
    if (m_attempts <= 0)
        return;
    forgetOld(key);
    // value() reads without inserting an empty list for an unknown key.
    if (m_failures.value(key).size() >= m_attempts)
        throw ApiError(429, QStringLiteral("rate_limited"));
}

void RateLimiter::recordFailure(const QString& key)
{
    forgetOld(key);
    m_failures[key].append(m_clock.nowMs());
}

} // namespace tamrel::server
