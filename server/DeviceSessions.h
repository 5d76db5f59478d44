#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace tamrel::server {

class Clock;
class Database;

// Who is calling: the account and device behind a bearer token.
struct Session
{
    qint64 accountId = 0;
    QString deviceId;
};

struct IssuedSession
{
    QString token;
    QString deviceId;
};

// Devices of an account and the sessions issued to them. The device id is the server's: a login that
// presents an id the account already knows keeps it; any other login gets a fresh one. Main thread only.
class DeviceSessions
{
public:
    DeviceSessions(Database& database, const Clock& clock, int deviceLimit)
        : m_database(database), m_clock(clock), m_deviceLimit(deviceLimit)
    {}

    // The presented id, lower-cased, when it names a device of this account.
    std::optional<QString> knownDevice(qint64 accountId, const std::optional<QString>& presented);
    // A login from a new device when the account is at its limit needs replaceDevice; throws 403
    // "device_limit" otherwise. Known devices always pass.
    void checkLimit(qint64 accountId, const std::optional<QString>& knownDeviceId, bool replaceDevice);
    // Registers a new device (first replacing the least recently seen ones while the account is at its
    // limit, which revokes their sessions) or refreshes a known one, and issues a token "tm" + kind + "_…".
    IssuedSession issue(qint64 accountId, const std::optional<QString>& knownDeviceId, const QString& deviceName,
                        bool replaceDevice, QChar kind);
    // The session behind `token`, marking its device as seen now; throws 401 "unauthorized".
    Session authenticate(const QString& token);
    // Whether `token` opens a session, changing nothing (not even the device's last sight).
    bool knows(const QString& token);
    void revoke(const QString& token);

private:
    bool atLimit(qint64 accountId);

    Database& m_database;
    const Clock& m_clock;
    int m_deviceLimit;
};

} // namespace tamrel::server
