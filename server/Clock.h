#pragma once

#include <QDateTime>
#include <QString>

namespace tamrel::server {

// The server's idea of now. Test hooks move it forward so that expiry can be exercised without waiting.
class Clock
{
public:
    qint64 nowMs() const { return QDateTime::currentMSecsSinceEpoch() + m_offsetMs; }
    QString nowIso() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).toString(Qt::ISODateWithMs); }
    void advance(qint64 ms) { m_offsetMs += ms; }

private:
    qint64 m_offsetMs = 0;
};

} // namespace tamrel::server
