/*
 * Lets a device prove a PIN and get back a random share that the server keeps for it. Verifier,
 * share and failure count all live in the device's row, so the count survives a restart. setup
 * fills the row, verify checks a proof against it, and disable clears it. Both unlock and the
 * second step of sign-in go through verify and so draw on the same attempts.
 */
#include "server/PinService.h"

#include "crypto/Encoding.h"
#include "crypto/Random.h"
#include "server/Accounts.h"
#include "server/ApiError.h"
#include "server/Database.h"
#include "server/JsonFields.h"
#include "server/Secrets.h"

#include <QSqlQuery>
#include <QVariant>

namespace tamrel::server {
namespace {

constexpr qsizetype kProofBytes = 32;
constexpr qsizetype kShareBytes = 32;

ApiError pinLocked()
{
    return ApiError(403, QStringLiteral("pin_locked"));
}

} // namespace

bool PinService::hasPin(const QString& deviceId)
{
    // A NULL verifier reads as an empty array, so an empty verifier is the mark of a device
    // without a PIN.
    return !m_database.scalar(QStringLiteral("SELECT pin_verifier FROM devices WHERE id = ?"), {deviceId})
                .toByteArray()
                .isEmpty();
}

QJsonObject PinService::setup(const Session& session, const JsonFields& body)
{
    const QByteArray authHash = body.base64(QStringLiteral("authHash"));
    const QByteArray pinAuth = body.base64(QStringLiteral("pinAuth"), kProofBytes);
    if (!Accounts::checkAuthHash(m_accounts.byId(session.accountId), authHash))
        throw ApiError(403, QStringLiteral("wrong_password"));
    // An existing PIN is not overwritten, because that would replace its share as well; it has to
    // be disabled first. This is tested after the password, so a wrong password does not reveal
    // whether a PIN is set.
    if (hasPin(session.deviceId))
        throw ApiError(409, QStringLiteral("pin_exists"));
    const Verifier verifier = makeVerifier(pinAuth, kPinPurpose);
    const QByteArray share = crypto::randomPublicBytes(kShareBytes);
    m_database.run(QStringLiteral("UPDATE devices SET pin_salt = ?, pin_verifier = ?, pin_share = ?, pin_failures = 0"
                                  " WHERE id = ?"),
                   {verifier.salt, verifier.hash, share, session.deviceId});
    return {{QStringLiteral("serverShare"), crypto::bytesToBase64(share)}};
}

QJsonObject PinService::unlock(const Session& session, const JsonFields& body)
{
    // Malformed Base64 throws here and costs no attempt. A proof of the wrong length is not
    // stopped here and goes on to verify.
    const QByteArray pinAuth = body.base64(QStringLiteral("pinAuth"));
    return {{QStringLiteral("serverShare"), crypto::bytesToBase64(verify(session.deviceId, pinAuth))}};
}

QJsonObject PinService::disable(const Session& session)
{
    m_database.run(QStringLiteral("UPDATE devices SET pin_salt = NULL, pin_verifier = NULL, pin_share = NULL,"
                                  " pin_failures = 0 WHERE id = ?"),
                   {session.deviceId});
    return {};
}

QByteArray PinService::verify(const QString& deviceId, QByteArrayView pinAuth)
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT pin_salt, pin_verifier, pin_share, pin_failures FROM devices WHERE id = ?"), {deviceId});
    // No PIN and a locked PIN give the same error because they are the same state: locking erases
    // the PIN.
    if (!row.next() || row.value(1).toByteArray().isEmpty())
        throw pinLocked();
    const Verifier verifier{row.value(0).toByteArray(), row.value(1).toByteArray()};
    const QByteArray share = row.value(2).toByteArray();
    const int failures = row.value(3).toInt();
    if (matchesVerifier(pinAuth, verifier, kPinPurpose)) {
        m_database.run(QStringLiteral("UPDATE devices SET pin_failures = 0 WHERE id = ?"), {deviceId});
        return share;
    }
    const int counted = failures + 1;
    // The last allowed failure erases verifier and share, so even the right PIN fails from then on
    // until setup runs again with the password. disable reads only the deviceId, so 0 can fill the
    // account's place.
    if (counted >= kMaxAttempts) {
        disable({0, deviceId});
        throw pinLocked();
    }
    m_database.run(QStringLiteral("UPDATE devices SET pin_failures = ? WHERE id = ?"), {counted, deviceId});
    // At least 1 is left here, since the limit was handled above. With 2 failures stored, a wrong
    // PIN stores 3 and reports kMaxAttempts − 3.
    throw ApiError(403, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), kMaxAttempts - counted}});
}

} // namespace tamrel::server
