/*
 * Keeps a random share in the device's row: setup() writes it after a password check, unlock()
 * reads it back and disable() clears it. The row is chosen by the session's device id, so a caller
 * does not reach the share of another device.
 */
#include "server/HelloService.h"

#include "crypto/Encoding.h"
#include "crypto/Random.h"
#include "server/Accounts.h"
#include "server/ApiError.h"
#include "server/Database.h"
#include "server/JsonFields.h"

#include <QVariant>

namespace tamrel::server {

QJsonObject HelloService::setup(const Session& session, const JsonFields& body)
{
    const QByteArray authHash = body.base64(QStringLiteral("authHash"));
    // Checked before a share is made, so a wrong password leaves an earlier share in force.
    if (!Accounts::checkAuthHash(m_accounts.byId(session.accountId), authHash))
        throw ApiError(403, QStringLiteral("wrong_password"));
    const QByteArray share = crypto::randomPublicBytes(32);
    m_database.run(QStringLiteral("UPDATE devices SET hello_share = ? WHERE id = ?"), {share, session.deviceId});
    return {{QStringLiteral("serverShare"), crypto::bytesToBase64(share)}};
}

QJsonObject HelloService::unlock(const Session& session)
{
    const QByteArray share =
        m_database.scalar(QStringLiteral("SELECT hello_share FROM devices WHERE id = ?"), {session.deviceId})
            .toByteArray();
    // A NULL column reads as an empty array, which is the state disable() leaves behind.
    if (share.isEmpty())
        throw ApiError(410, QStringLiteral("hello_off"));
    return {{QStringLiteral("serverShare"), crypto::bytesToBase64(share)}};
}

QJsonObject HelloService::disable(const Session& session)
{
    m_database.run(QStringLiteral("UPDATE devices SET hello_share = NULL WHERE id = ?"), {session.deviceId});
    return {};
}

} // namespace tamrel::server
