#pragma once

#include "server/DeviceSessions.h"

#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

namespace tamrel::server {

class Clock;
class Database;
class JsonFields;

// The own vault: sealed items with a per-item `version` and the account's `revision`, the vault-wide change
// counter that sync pages follow. A deletion leaves a tombstone until the account holds more than
// `tombstoneLimit` of them; the oldest are then forgotten, and a sync from before them must reset.
// Main thread only.
class ItemService
{
public:
    struct Limits
    {
        int pageSize = 100;
        int itemLimit = 0; // 0: none
        int tombstoneLimit = 1000;
    };

    ItemService(Database& database, const Clock& clock, Limits limits)
        : m_database(database), m_clock(clock), m_limits(limits)
    {}

    // {items, revision}: every live item.
    QJsonObject items(const Session& session);
    // since → {changes, revision, more, reset}.
    QJsonObject sync(const Session& session, const QUrlQuery& query);
    // The six sealed fields and baseVersion → {item}; 409 "version_conflict", 404 "not_found",
    // 402 "item_limit".
    QJsonObject put(const Session& session, const QString& id, const JsonFields& body);
    // ?baseVersion → {deleted, version, revision}; 404 "not_found", 409 "version_conflict".
    QJsonObject remove(const Session& session, const QString& id, const QUrlQuery& query);
    // A change made "on another device": the item's version and revision move on, its content stays.
    QJsonObject touch(qint64 accountId, const QString& id);

private:
    qint64 nextRevision(qint64 accountId);
    void forgetOldTombstones(qint64 accountId);

    Database& m_database;
    const Clock& m_clock;
    Limits m_limits;
};

} // namespace tamrel::server
