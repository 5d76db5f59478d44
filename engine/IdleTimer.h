#pragma once

#include <QtGlobal>

#include <optional>

namespace tamrel::engine {

// The idle deadline. It only records the time; the session locks when its idle check reaches it.
// A deadline of nothing means locked.
class IdleTimer
{
public:
    explicit IdleTimer(qint64 idleMs) : m_idleMs(idleMs) {}

    bool isLocked() const { return !m_lockAt; }
    std::optional<qint64> lockAt() const { return m_lockAt; }
    void unlocked(qint64 now) { m_lockAt = now + m_idleMs; }
    void touch(qint64 now)
    {
        if (m_lockAt)
            m_lockAt = now + m_idleMs;
    }
    void lock() { m_lockAt.reset(); }

private:
    qint64 m_idleMs;
    std::optional<qint64> m_lockAt;
};

} // namespace tamrel::engine
