#pragma once

#include "server/DeviceSessions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>

namespace tamrel::server {

class Accounts;
class Database;
class JsonFields;

// A device's PIN as the server holds it: a verifier of the PIN proof, the 32-byte server share that the
// proof releases, and the count of wrong tries. Unlock and the PIN second factor share that count; the
// fifth wrong try turns the PIN off. Main thread only.
class PinService
{
public:
    static constexpr int kMaxAttempts = 5;

    PinService(Database& database, Accounts& accounts) : m_database(database), m_accounts(accounts) {}

    bool hasPin(const QString& deviceId);
    // {authHash, pinAuth} → {serverShare}; 403 "wrong_password", 409 "pin_exists".
    QJsonObject setup(const Session& session, const JsonFields& body);
    // {pinAuth} → {serverShare}; see verify.
    QJsonObject unlock(const Session& session, const JsonFields& body);
    QJsonObject disable(const Session& session);
    // Checks a PIN proof for `deviceId` and returns the server share. Throws 403 "pin_locked" when the
    // device has no PIN (or this was the last allowed try) and 403 "invalid_pin" with attemptsLeft.
    QByteArray verify(const QString& deviceId, QByteArrayView pinAuth);

private:
    Database& m_database;
    Accounts& m_accounts;
};

} // namespace tamrel::server
