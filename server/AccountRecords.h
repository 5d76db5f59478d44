#pragma once

#include "server/DeviceSessions.h"

#include <QJsonObject>

namespace tamrel::server {

class Accounts;
class Database;
class JsonFields;

// The account's single records: the wrapped vault key, the sealed section list (one folder record with its
// own version) and the auto-save switches. Main thread only.
class AccountRecords
{
public:
    AccountRecords(Database& database, Accounts& accounts) : m_database(database), m_accounts(accounts) {}

    QJsonObject vaultKey(const Session& session);
    // {folders: null or {ciphertext, iv, tag, version}}
    QJsonObject folders(const Session& session);
    // {ciphertext, iv, tag, baseVersion} → {folders}; 409 "version_conflict" unless baseVersion is the stored
    // version (0 when there is none).
    QJsonObject putFolders(const Session& session, const JsonFields& body);
    QJsonObject autoSave(const Session& session);
    // {logins?, cards?} (at least one) → {logins, cards}
    QJsonObject setAutoSave(const Session& session, const JsonFields& body);

private:
    Database& m_database;
    Accounts& m_accounts;
};

} // namespace tamrel::server
