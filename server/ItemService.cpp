/*
 * Stores an account's encrypted items and lets clients follow the changes. Each write takes the
 * next number of a per-account counter from nextRevision() and stamps it on the item's row, so
 * sync() can return the rows above the revision a client last saw. put() and remove() compare the
 * client's baseVersion with the item's own version to catch concurrent edits. Deleted items stay
 * as tombstones until forgetOldTombstones() drops the oldest and raises the account's
 * tombstone_floor, below which sync() answers with a reset.
 */
#include "server/ItemService.h"

#include "crypto/Encoding.h"
#include "server/ApiError.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/JsonFields.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QVariant>

namespace tamrel::server {
namespace {

// recordFromRow() reads these by position, so the order must match its indexes: id is 0, version
// 7, revision 8, deleted 10. sync() also reads the revision as column 8.
const QString kItemColumns = QStringLiteral(
    "id, ciphertext, iv, tag, encrypted_name, name_iv, name_tag, version, revision, updated_at, deleted");

QString base64(const QVariant& value)
{
    return crypto::bytesToBase64(value.toByteArray());
}

// A server item record, or a tombstone for a deleted row.
QJsonObject recordFromRow(const QSqlQuery& row)
{
    // remove() has set the encrypted columns to NULL, so a tombstone carries just what a client
    // needs to drop its copy.
    if (row.value(10).toBool()) {
        return {{QStringLiteral("id"), row.value(0).toString()},
                {QStringLiteral("version"), row.value(7).toLongLong()},
                {QStringLiteral("revision"), row.value(8).toLongLong()},
                {QStringLiteral("deleted"), true}};
    }
    return {{QStringLiteral("id"), row.value(0).toString()},
            {QStringLiteral("ciphertext"), base64(row.value(1))},
            {QStringLiteral("iv"), base64(row.value(2))},
            {QStringLiteral("tag"), base64(row.value(3))},
            {QStringLiteral("encryptedName"), base64(row.value(4))},
            {QStringLiteral("nameIv"), base64(row.value(5))},
            {QStringLiteral("nameTag"), base64(row.value(6))},
            {QStringLiteral("version"), row.value(7).toLongLong()},
            {QStringLiteral("revision"), row.value(8).toLongLong()},
            {QStringLiteral("updatedAt"), row.value(9).toString()}};
}

QString itemId(const QString& text)
{
    // Brought to one form first, so that different spellings of a UUID reach the same row.
    const std::optional<QString> id = canonicalUuid(text);
    if (!id)
        throw ApiError::badRequest(QStringLiteral("the item id must be a UUID"));
    return *id;
}

// What put(), remove() and touch() need to know before they write. A tombstone has both `exists`
// and `deleted` set; once it is forgotten, the item looks as if it had never existed.
struct StoredItem
{
    bool exists = false;
    bool deleted = false;
    qint64 version = 0;
};

StoredItem storedItem(Database& database, qint64 accountId, const QString& id)
{
    QSqlQuery row = database.run(QStringLiteral("SELECT version, deleted FROM items WHERE account_id = ? AND id = ?"),
                                 {accountId, id});
    if (!row.next())
        return {};
    return {true, row.value(1).toBool(), row.value(0).toLongLong()};
}

} // namespace

qint64 ItemService::nextRevision(qint64 accountId)
{
    // Raised first and read afterwards, so after revision 41 the next write gets 42. The counter
    // is shared by the account's items, whereas a version counts the changes to one item.
    m_database.run(QStringLiteral("UPDATE accounts SET revision = revision + 1 WHERE id = ?"), {accountId});
    return m_database.scalar(QStringLiteral("SELECT revision FROM accounts WHERE id = ?"), {accountId}).toLongLong();
}

QJsonObject ItemService::items(const Session& session)
{
    QJsonArray list;
    QSqlQuery rows = m_database.run(QStringLiteral("SELECT ") + kItemColumns +
                                        QStringLiteral(" FROM items WHERE account_id = ? AND deleted = 0"
                                                       " ORDER BY revision"),
                                    {session.accountId});
    while (rows.next())
        list.append(recordFromRow(rows));
    // Taken from the account, not from the list, which leaves deletions out: with items at 3 and 5
    // and a deletion at 6, the answer says 6, and a sync() from there does not repeat the
    // deletion.
    const qint64 revision =
        m_database.scalar(QStringLiteral("SELECT revision FROM accounts WHERE id = ?"), {session.accountId})
            .toLongLong();
    return {{QStringLiteral("items"), list}, {QStringLiteral("revision"), revision}};
}

QJsonObject ItemService::sync(const Session& session, const QUrlQuery& query)
{
    const qint64 since = queryInteger(query, QStringLiteral("since"));
    QSqlQuery account = m_database.run(QStringLiteral("SELECT revision, tombstone_floor FROM accounts WHERE id = ?"),
                                       {session.accountId});
    account.next();
    const qint64 revision = account.value(0).toLongLong();
    const qint64 floor = account.value(1).toLongLong();

    // Deletions up to `floor` are forgotten, so a client behind it cannot be told about them; a client
    // ahead of the server (restored data, another server) holds changes this server never made.
    if (since < floor || since > revision || since < 0) {
        // With a floor of 10 and a revision of 25, clients at 9 and 26 are reset, while 10 and 25
        // go on: a client at 10 has already seen the deletions up to 10. The reset brings no
        // changes, so the client has to load its items afresh.
        return {{QStringLiteral("changes"), QJsonArray()},
                {QStringLiteral("revision"), revision},
                {QStringLiteral("more"), false},
                {QStringLiteral("reset"), true}};
    }

    // Asks for one row more than a page, only to learn whether others follow. With a pageSize of 2
    // and changes at 5, 7 and 9, the first two are sent, `last` is 7 and `more` is true; the next
    // call with since=7 brings 9.
    QSqlQuery rows = m_database.run(QStringLiteral("SELECT ") + kItemColumns +
                                        QStringLiteral(" FROM items WHERE account_id = ? AND revision > ?"
                                                       " ORDER BY revision LIMIT ?"),
                                    {session.accountId, since, m_limits.pageSize + 1});
    QJsonArray changes;
    qint64 last = since;
    bool more = false;
    while (rows.next()) {
        if (changes.size() == m_limits.pageSize) {
            more = true;
            break;
        }
        changes.append(recordFromRow(rows));
        last = rows.value(8).toLongLong();
    }
    // While more pages follow, the revision is the last one sent, where the client resumes; the
    // account's own would make it skip the rest.
    return {{QStringLiteral("changes"), changes},
            {QStringLiteral("revision"), more ? last : revision},
            {QStringLiteral("more"), more},
            {QStringLiteral("reset"), false}};
}

QJsonObject ItemService::put(const Session& session, const QString& idText, const JsonFields& body)
{
    // The body is read and the version and limit are checked before the first write, so a refused
    // request changes nothing.
    const QString id = itemId(idText);
    const QByteArray ciphertext = body.base64(QStringLiteral("ciphertext"));
    const QByteArray iv = body.base64(QStringLiteral("iv"), 12);
    const QByteArray tag = body.base64(QStringLiteral("tag"), 16);
    const QByteArray encryptedName = body.base64(QStringLiteral("encryptedName"));
    const QByteArray nameIv = body.base64(QStringLiteral("nameIv"), 12);
    const QByteArray nameTag = body.base64(QStringLiteral("nameTag"), 16);
    const qint64 baseVersion = body.integer(QStringLiteral("baseVersion"));

    const StoredItem stored = storedItem(m_database, session.accountId, id);
    if (!stored.exists) {
        // A baseVersion of 0 announces a new item. Any other means an edit of an item that has no
        // row here, for instance because its tombstone was forgotten.
        if (baseVersion != 0)
            throw ApiError::notFound();
        // Applies to new items only, so a full account can still edit. Tombstones do not count,
        // and zero or less means no limit.
        if (m_limits.itemLimit > 0) {
            const qint64 live =
                m_database
                    .scalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE account_id = ? AND deleted = 0"),
                            {session.accountId})
                    .toLongLong();
            if (live >= m_limits.itemLimit)
                throw ApiError(402, QStringLiteral("item_limit"));
        }
    } else if (stored.deleted || stored.version != baseVersion) {
        // A deletion elsewhere is a conflict too: the client then finds no current copy and offers to
        // keep its edit as a new item.
        throw ApiError(409, QStringLiteral("version_conflict"));
    }

    // An edit based on version 4 is stored as version 5; a new item starts at 1.
    const qint64 version = stored.exists ? stored.version + 1 : 1;
    const qint64 revision = nextRevision(session.accountId);
    // Serves new and edited items alike. A replaced row keeps none of its old values, so every
    // column has to be given here.
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO items (account_id, id, ciphertext, iv, tag, encrypted_name,"
                                  " name_iv, name_tag, version, revision, updated_at, deleted)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                   {session.accountId, id, ciphertext, iv, tag, encryptedName, nameIv, nameTag, version, revision,
                    m_clock.nowIso()});
    // Read back so that the answer has the same form as the records from items() and sync().
    QSqlQuery row = m_database.run(QStringLiteral("SELECT ") + kItemColumns +
                                       QStringLiteral(" FROM items WHERE account_id = ? AND id = ?"),
                                   {session.accountId, id});
    row.next();
    return {{QStringLiteral("item"), recordFromRow(row)}};
}

QJsonObject ItemService::remove(const Session& session, const QString& idText, const QUrlQuery& query)
{
    const QString id = itemId(idText);
    const qint64 baseVersion = queryInteger(query, QStringLiteral("baseVersion"));
    const StoredItem stored = storedItem(m_database, session.accountId, id);
    // A second deletion is answered as not found, before versions are compared.
    if (!stored.exists || stored.deleted)
        throw ApiError::notFound();
    if (stored.version != baseVersion)
        throw ApiError(409, QStringLiteral("version_conflict"));

    // A deletion raises the version and takes a revision like an edit; that is how sync() comes to
    // report it.
    const qint64 version = stored.version + 1;
    const qint64 revision = nextRevision(session.accountId);
    m_database.run(QStringLiteral("UPDATE items SET ciphertext = NULL, iv = NULL, tag = NULL, encrypted_name = NULL,"
                                  " name_iv = NULL, name_tag = NULL, version = ?, revision = ?, updated_at = ?,"
                                  " deleted = 1 WHERE account_id = ? AND id = ?"),
                   {version, revision, m_clock.nowIso(), session.accountId, id});
    // Runs once the row is a tombstone, so that it is counted. With a tombstoneLimit of 0 even
    // this one goes at once, and clients behind it are reset.
    forgetOldTombstones(session.accountId);
    return {{QStringLiteral("deleted"), true},
            {QStringLiteral("version"), version},
            {QStringLiteral("revision"), revision}};
}

void ItemService::forgetOldTombstones(qint64 accountId)
{
    const qint64 count =
        m_database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE account_id = ? AND deleted = 1"), {accountId})
            .toLongLong();
    // A negative limit counts as 0.
    const qint64 excess = count - qMax(m_limits.tombstoneLimit, 0);
    if (excess <= 0)
        return;
    // The highest revision among the oldest `excess` tombstones: with tombstones at 4, 8, 15 and
    // 20 and a limit of 2, the excess is 2 and this gives 8, so 4 and 8 are deleted below.
    const qint64 newestForgotten =
        m_database
            .scalar(QStringLiteral("SELECT MAX(revision) FROM (SELECT revision FROM items WHERE account_id = ?"
                                   " AND deleted = 1 ORDER BY revision LIMIT ?)"),
                    {accountId, excess})
            .toLongLong();
    m_database.run(QStringLiteral("DELETE FROM items WHERE account_id = ? AND deleted = 1 AND revision <= ?"),
                   {accountId, newestForgotten});
    // Clients that have not reached this revision may have missed a forgotten deletion, and the
    // floor makes sync() reset them. MAX keeps it from moving back.
    m_database.run(QStringLiteral("UPDATE accounts SET tombstone_floor = MAX(tombstone_floor, ?) WHERE id = ?"),
                   {newestForgotten, accountId});
}

// Raises version and revision but leaves the encrypted data alone. The item then turns up in the
// next sync(), and an edit based on the old version gets a version conflict.
QJsonObject ItemService::touch(qint64 accountId, const QString& idText)
{
    const QString id = itemId(idText);
    const StoredItem stored = storedItem(m_database, accountId, id);
    if (!stored.exists || stored.deleted)
        throw ApiError::notFound();
    const qint64 revision = nextRevision(accountId);
    m_database.run(QStringLiteral("UPDATE items SET version = version + 1, revision = ?, updated_at = ?"
                                  " WHERE account_id = ? AND id = ?"),
                   {revision, m_clock.nowIso(), accountId, id});
    // `stored` was read before the update, so the same 1 is added here: 4 becomes 5 in both
    // places.
    return {{QStringLiteral("version"), stored.version + 1}, {QStringLiteral("revision"), revision}};
}

} // namespace tamrel::server
