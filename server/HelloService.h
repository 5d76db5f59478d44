#pragma once

#include "server/DeviceSessions.h"

#include <QJsonObject>

namespace tamrel::server {

class Accounts;
class Database;
class JsonFields;

// The server half of hello: a 32-byte share per device, released to that device's sessions until hello is
// turned off, after which unlock answers 410. Main thread only.
class HelloService
{
public:
    HelloService(Database& database, Accounts& accounts) : m_database(database), m_accounts(accounts) {}

    // {authHash} → {serverShare}: a fresh share, replacing any earlier one; 403 "wrong_password".
    QJsonObject setup(const Session& session, const JsonFields& body);
    // {} → {serverShare}; 410 "hello_off" when the device has none.
    QJsonObject unlock(const Session& session);
    QJsonObject disable(const Session& session);

private:
    Database& m_database;
    Accounts& m_accounts;
};

} // namespace tamrel::server
