/*
 * Ties bearer tokens to the devices and accounts in the database. issue() refreshes or registers
 * the device and stores a session under the digest of a new token; authenticate(), knows() and
 * revoke() find that session again by the same digest. The token itself is not stored here, so a
 * caller gets it only from the result of issue(). The last_seen times written along the way decide
 * which device gives way when an account is full.
 */
#include "server/DeviceSessions.h"

#include "crypto/Identifiers.h"
#include "server/ApiError.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/JsonFields.h"
#include "server/Secrets.h"

#include <QSqlQuery>
#include <QVariant>

namespace tamrel::server {

std::optional<QString> DeviceSessions::knownDevice(qint64 accountId, const std::optional<QString>& presented)
{
    if (!presented)
        return std::nullopt;
    // A malformed id counts as unknown, not as an error, so the login can go on as a new device.
    const std::optional<QString> id = canonicalUuid(*presented);
    if (!id)
        return std::nullopt;
    // The account is part of the lookup, so an id registered to another account counts as unknown
    // too.
    const QVariant found =
        m_database.scalar(QStringLiteral("SELECT id FROM devices WHERE id = ? AND account_id = ?"), {*id, accountId});
    if (!found.isValid())
        return std::nullopt;
    return id;
}

bool DeviceSessions::atLimit(qint64 accountId)
{
    // Zero or less means no limit. Without this check a limit of 0 would always count as reached,
    // and the deletion loop in issue() would never end.
    if (m_deviceLimit <= 0)
        return false;
    const qint64 count =
        m_database.scalar(QStringLiteral("SELECT COUNT(*) FROM devices WHERE account_id = ?"), {accountId})
            .toLongLong();
    return count >= m_deviceLimit;
}

void DeviceSessions::checkLimit(qint64 accountId, const std::optional<QString>& knownDeviceId, bool replaceDevice)
{
    if (!knownDeviceId && !replaceDevice && atLimit(accountId))
        throw ApiError(403, QStringLiteral("device_limit"));
}

IssuedSession DeviceSessions::issue(qint64 accountId, const std::optional<QString>& knownDeviceId,
                                    const QString& deviceName, bool replaceDevice, QChar kind)
{
    const qint64 now = m_clock.nowMs();
    QString deviceId;
    // The device may have been replaced between the two steps of a login; it then signs in as a new one.
    if (const std::optional<QString> known = knownDevice(accountId, knownDeviceId)) {
        deviceId = *known;
        m_database.run(QStringLiteral("UPDATE devices SET name = ?, last_seen = ? WHERE id = ?"),
                       {deviceName, now, deviceId});
    } else {
        // Checked again here: another device may have signed in between the two steps of a login.
        checkLimit(accountId, std::nullopt, replaceDevice);
        // A full account gets here only with replaceDevice set. It loops because the limit may be
        // lower than the number of devices: with 5 devices and a limit of 3, three deletions leave
        // 2 and make room for the new one.
        while (atLimit(accountId)) {
            // Deleting the device cascades to its sessions, PIN and hello: they answer 401 from now on.
            m_database.run(QStringLiteral("DELETE FROM devices WHERE id = (SELECT id FROM devices WHERE account_id = ?"
                                          " ORDER BY last_seen ASC, created_at ASC, rowid ASC LIMIT 1)"),
                           {accountId});
        }
        deviceId = crypto::newItemId();
        m_database.run(QStringLiteral("INSERT INTO devices (id, account_id, name, created_at, last_seen)"
                                      " VALUES (?, ?, ?, ?, ?)"),
                       {deviceId, accountId, deviceName, now, now});
    }
    const QString token = QStringLiteral("tm") + kind + QChar(u'_') + randomUrlSafeText();
    m_database.run(QStringLiteral("INSERT INTO sessions (token_digest, account_id, device_id, created_at)"
                                  " VALUES (?, ?, ?, ?)"),
                   {lookupDigest(token), accountId, deviceId, now});
    return {token, deviceId};
}

Session DeviceSessions::authenticate(const QString& token)
{
    if (token.isEmpty())
        throw ApiError::unauthorized();
    QSqlQuery row = m_database.run(QStringLiteral("SELECT account_id, device_id FROM sessions WHERE token_digest = ?"),
                                   {lookupDigest(token)});
    // A token whose device was replaced ends here as well, since its session row went with the
    // device.
    if (!row.next())
        throw ApiError::unauthorized();
    Session session{row.value(0).toLongLong(), row.value(1).toString()};
    // Puts the device at the back of the order in which issue() replaces devices.
    m_database.run(QStringLiteral("UPDATE devices SET last_seen = ? WHERE id = ?"),
                   {m_clock.nowMs(), session.deviceId});
    return session;
}

bool DeviceSessions::knows(const QString& token)
{
    return !token.isEmpty() &&
           m_database.scalar(QStringLiteral("SELECT 1 FROM sessions WHERE token_digest = ?"), {lookupDigest(token)})
               .isValid();
}

void DeviceSessions::revoke(const QString& token)
{
    // Only the session goes; the device row stays, so a later login can present the same id and
    // still be known.
    m_database.run(QStringLiteral("DELETE FROM sessions WHERE token_digest = ?"), {lookupDigest(token)});
}

} // namespace tamrel::server
