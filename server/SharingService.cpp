/*
 * Serves shared collections to their members: one call returns a member's whole view, and two
 * others write or delete single items. Everything cryptographic passes through as opaque bytes;
 * the code here only stores it, encodes it as Base64 and compares version numbers. Both writes
 * take the same path: writableCollection settles membership, permission and billing, then the
 * item's stored version is compared with the caller's baseVersion, and only then is a row changed.
 * Refusals leave as thrown ApiError values, so a write that fails a check has touched nothing. No
 * state is kept between calls outside the database.
 */
#include "server/SharingService.h"

#include "crypto/Encoding.h"
#include "server/Accounts.h"
#include "server/ApiError.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/JsonFields.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSqlQuery>
#include <QVariant>

namespace tamrel::server {
namespace {

// A NULL column turns into an empty byte array before encoding, so callers for whom absence
// matters must test the column themselves, as shared does for the public key.
QString columnBase64(const QVariant& value)
{
    return crypto::bytesToBase64(value.toByteArray());
}

// A malformed id gets the same 404 as an unknown one, not a 400. The canonical lower-case form is
// returned, and queries must use it rather than the raw text, or an id sent in upper case would
// miss its row.
QString uuidOr404(const QString& text)
{
    const std::optional<QString> id = canonicalUuid(text);
    if (!id)
        throw ApiError::notFound();
    return *id;
}

// Does no access check of its own: the caller must already have established that the session may
// read this collection. Ordering by id keeps the answer stable between calls.
QJsonArray collectionItems(Database& database, const QString& collectionId)
{
    QJsonArray items;
    QSqlQuery rows = database.run(QStringLiteral("SELECT id, ciphertext, iv, tag, encrypted_name, name_iv, name_tag,"
                                                 " key_version, version, updated_at FROM shared_items"
                                                 " WHERE collection_id = ? ORDER BY id"),
                                  {collectionId});
    while (rows.next()) {
        items.append(QJsonObject{{QStringLiteral("id"), rows.value(0).toString()},
                                 {QStringLiteral("ciphertext"), columnBase64(rows.value(1))},
                                 {QStringLiteral("iv"), columnBase64(rows.value(2))},
                                 {QStringLiteral("tag"), columnBase64(rows.value(3))},
                                 {QStringLiteral("encryptedName"), columnBase64(rows.value(4))},
                                 {QStringLiteral("nameIv"), columnBase64(rows.value(5))},
                                 {QStringLiteral("nameTag"), columnBase64(rows.value(6))},
                                 {QStringLiteral("keyVersion"), rows.value(7).toLongLong()},
                                 {QStringLiteral("version"), rows.value(8).toLongLong()},
                                 {QStringLiteral("updatedAt"), rows.value(9).toString()}});
    }
    return items;
}

} // namespace

// Builds the full view on each call, with no paging: account keys first, then each collection with
// its seal and items. The items take one further query per collection.
QJsonObject SharingService::shared(const Session& session)
{
    const Account account = m_accounts.byId(session.accountId);
    QSqlQuery keyRow = m_database.run(QStringLiteral("SELECT public_key, encrypted_private_key, private_key_iv,"
                                                     " private_key_tag FROM accounts WHERE id = ?"),
                                      {session.accountId});
    keyRow.next();
    QJsonValue keys = QJsonValue::Null;
    // A NULL and an empty public key both count as having no key pair, and `keys` then stays an
    // explicit JSON null.
    if (!keyRow.value(0).toByteArray().isEmpty()) {
        keys = QJsonObject{{QStringLiteral("publicKey"), columnBase64(keyRow.value(0))},
                           {QStringLiteral("encryptedPrivateKey"), columnBase64(keyRow.value(1))},
                           {QStringLiteral("privateKeyIv"), columnBase64(keyRow.value(2))},
                           {QStringLiteral("privateKeyTag"), columnBase64(keyRow.value(3))}};
    }

    // Each member receives the newest seal made for them; a collection not yet sealed to them is left out.
    QSqlQuery rows = m_database.run(
        QStringLiteral("SELECT c.id, c.encrypted_name, c.name_iv, c.name_tag, c.key_version, m.permission,"
                       " s.key_version, s.ephemeral_public_key, s.key_iv, s.sealed_key, s.key_tag"
                       " FROM collection_members m JOIN collections c ON c.id = m.collection_id"
                       " JOIN collection_seals s ON s.collection_id = m.collection_id AND s.account_id = m.account_id"
                       " WHERE m.account_id = ? AND s.key_version = (SELECT MAX(key_version) FROM collection_seals"
                       "  WHERE collection_id = m.collection_id AND account_id = m.account_id)"
                       " ORDER BY c.rowid"),
        {session.accountId});
    QJsonArray collections;
    while (rows.next()) {
        const QString id = rows.value(0).toString();
        // The two key versions are read separately and can differ: with the collection at version
        // 3 and this member's newest seal at 2, the answer carries keyVersion 3 and
        // seal.keyVersion 2. Each item also names the version it was sealed under.
        QJsonObject collection{
            {QStringLiteral("id"), id},
            {QStringLiteral("encryptedName"), columnBase64(rows.value(1))},
            {QStringLiteral("nameIv"), columnBase64(rows.value(2))},
            {QStringLiteral("nameTag"), columnBase64(rows.value(3))},
            {QStringLiteral("keyVersion"), rows.value(4).toLongLong()},
            {QStringLiteral("seal"), QJsonObject{{QStringLiteral("keyVersion"), rows.value(6).toLongLong()},
                                                 {QStringLiteral("ephemeralPublicKey"), columnBase64(rows.value(7))},
                                                 {QStringLiteral("keyIv"), columnBase64(rows.value(8))},
                                                 {QStringLiteral("sealedKey"), columnBase64(rows.value(9))},
                                                 {QStringLiteral("keyTag"), columnBase64(rows.value(10))}}},
            {QStringLiteral("items"), collectionItems(m_database, id)}};
        // A member stored without a permission gets no `permission` member at all, rather than
        // null or an empty string.
        if (!rows.value(5).isNull())
            collection.insert(QStringLiteral("permission"), rows.value(5).toString());
        collections.append(collection);
    }
    return {{QStringLiteral("userId"), account.userId},
            {QStringLiteral("keys"), keys},
            {QStringLiteral("collections"), collections}};
}

// The order of checks decides what a caller learns: a non-member gets the same 404 as for a
// collection that does not exist, and only members can see 403 or 402. A NULL permission reads as
// an empty string and so is refused like any other value besides EDIT and MANAGE. The returned key
// version is the collection's current one, which putItem compares with the body's.
SharingService::Membership SharingService::writableCollection(const Session& session, const QString& collectionId)
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT m.permission, c.key_version, o.billing_active"
                                                  " FROM collection_members m"
                                                  " JOIN collections c ON c.id = m.collection_id"
                                                  " JOIN organisations o ON o.id = c.organisation_id"
                                                  " WHERE m.collection_id = ? AND m.account_id = ?"),
                                   {collectionId, session.accountId});
    if (!row.next())
        throw ApiError::notFound();
    const QString permission = row.value(0).toString();
    if (permission != QStringLiteral("EDIT") && permission != QStringLiteral("MANAGE"))
        throw ApiError(403, QStringLiteral("forbidden"));
    if (!row.value(2).toBool())
        throw ApiError(402, QStringLiteral("billing_required"));
    return {collectionId, row.value(1).toLongLong()};
}

QJsonObject SharingService::putItem(const Session& session, const QString& collectionText, const QString& itemText,
                                    const JsonFields& body)
{
    const Membership collection = writableCollection(session, uuidOr404(collectionText));
    const QString itemId = uuidOr404(itemText);
    // All fields are read before the first version check, so an ill-formed body is a 400 even when
    // its versions are stale too. IVs must decode to 12 bytes and tags to 16; the ciphertexts have
    // no fixed length.
    const QByteArray ciphertext = body.base64(QStringLiteral("ciphertext"));
    const QByteArray iv = body.base64(QStringLiteral("iv"), 12);
    const QByteArray tag = body.base64(QStringLiteral("tag"), 16);
    const QByteArray encryptedName = body.base64(QStringLiteral("encryptedName"));
    const QByteArray nameIv = body.base64(QStringLiteral("nameIv"), 12);
    const QByteArray nameTag = body.base64(QStringLiteral("nameTag"), 16);
    const qint64 keyVersion = body.integer(QStringLiteral("keyVersion"));
    const qint64 baseVersion = body.integer(QStringLiteral("baseVersion"));

    // Sealed under an older key, the item would be unreadable to members who only hold the new one.
    if (keyVersion != collection.keyVersion)
        throw ApiError(409, QStringLiteral("stale_key"));
    const QVariant stored =
        m_database.scalar(QStringLiteral("SELECT version FROM shared_items WHERE collection_id = ? AND id = ?"),
                          {collection.collectionId, itemId});
    // An item that does not exist counts as version 0, so creating one takes baseVersion 0 and
    // stores version 1. With version 4 stored, baseVersion 4 writes version 5, while 3, or 0 from
    // a client that believes the id is new, gets the 409.
    const qint64 current = stored.isValid() ? stored.toLongLong() : 0;
    if (baseVersion != current)
        throw ApiError(409, QStringLiteral("version_conflict"));

    const qint64 version = current + 1;
    // One statement serves both creation and update. REPLACE removes the conflicting row instead
    // of editing it, so a column added to the table must be listed here too or its value is lost
    // on each update.
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO shared_items (collection_id, id, ciphertext, iv, tag,"
                                  " encrypted_name, name_iv, name_tag, key_version, version, updated_at)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {collection.collectionId, itemId, ciphertext, iv, tag, encryptedName, nameIv, nameTag, keyVersion,
                    version, m_clock.nowIso()});
    return {{QStringLiteral("version"), version}};
}

// Unlike putItem, this asks for no key version, so an item sealed under an older collection key
// can still be deleted.
QJsonObject SharingService::deleteItem(const Session& session, const QString& collectionText, const QString& itemText,
                                       const QUrlQuery& query)
{
    const Membership collection = writableCollection(session, uuidOr404(collectionText));
    const QString itemId = uuidOr404(itemText);
    const qint64 baseVersion = queryInteger(query, QStringLiteral("baseVersion"));
    const QVariant stored =
        m_database.scalar(QStringLiteral("SELECT version FROM shared_items WHERE collection_id = ? AND id = ?"),
                          {collection.collectionId, itemId});
    // Absence is an error here rather than version 0, so repeating a successful delete answers
    // 404.
    if (!stored.isValid())
        throw ApiError::notFound();
    if (stored.toLongLong() != baseVersion)
        throw ApiError(409, QStringLiteral("version_conflict"));
    // The row goes entirely and leaves no tombstone; a later putItem with the same id needs
    // baseVersion 0 and starts again at version 1.
    m_database.run(QStringLiteral("DELETE FROM shared_items WHERE collection_id = ? AND id = ?"),
                   {collection.collectionId, itemId});
    return {{QStringLiteral("deleted"), true}};
}

} // namespace tamrel::server
