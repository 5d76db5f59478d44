#pragma once

#include "server/DeviceSessions.h"

#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

namespace tamrel::server {

class Accounts;
class Clock;
class Database;
class JsonFields;

// Shared collections as members see them: the member's key pair record, each collection's sealed key for
// that member at its newest key version, the collection's name and items. The server never holds a
// collection key; it only checks who may write, the key version and the item versions. Main thread only.
class SharingService
{
public:
    SharingService(Database& database, const Clock& clock, Accounts& accounts)
        : m_database(database), m_clock(clock), m_accounts(accounts)
    {}

    // {userId, keys, collections}
    QJsonObject shared(const Session& session);
    // The six sealed fields, keyVersion and baseVersion → {version}. 404 "not_found" (not a member),
    // 403 "forbidden" (READ), 402 "billing_required", 409 "stale_key", 409 "version_conflict".
    QJsonObject putItem(const Session& session, const QString& collectionId, const QString& itemId,
                        const JsonFields& body);
    // ?baseVersion → {deleted: true}; 404 "not_found" when the item is gone.
    QJsonObject deleteItem(const Session& session, const QString& collectionId, const QString& itemId,
                           const QUrlQuery& query);

private:
    struct Membership
    {
        QString collectionId;
        qint64 keyVersion = 0;
    };
    // The collection as a writer sees it, after the membership, permission and billing checks.
    Membership writableCollection(const Session& session, const QString& collectionId);

    Database& m_database;
    const Clock& m_clock;
    Accounts& m_accounts;
};

} // namespace tamrel::server
