/*
 * Serves the records an account holds once: its wrapped vault key, its folder list and its
 * auto-save switches. Each call takes the account id from the session and never from the request
 * body, reads or writes the database, and answers a JSON object with binary values as base64. The
 * two setters end by calling the matching getter, so their answers show what is stored.
 */
#include "server/AccountRecords.h"

#include "crypto/Encoding.h"
#include "server/Accounts.h"
#include "server/ApiError.h"
#include "server/Database.h"
#include "server/JsonFields.h"

#include <QJsonValue>
#include <QSqlQuery>
#include <QVariant>

namespace tamrel::server {

QJsonObject AccountRecords::vaultKey(const Session& session)
{
    // byId throws when the account is gone, so the answer is never built from empty defaults.
    const Account account = m_accounts.byId(session.accountId);
    return {{QStringLiteral("wrappedVaultKey"), crypto::bytesToBase64(account.wrappedVaultKey)},
            {QStringLiteral("wrapIv"), crypto::bytesToBase64(account.wrapIv)},
            {QStringLiteral("wrapTag"), crypto::bytesToBase64(account.wrapTag)},
            {QStringLiteral("kdfSalt"), crypto::bytesToBase64(account.kdfSalt)},
            {QStringLiteral("kdfParams"), Accounts::kdfParams(account)}};
}

QJsonObject AccountRecords::folders(const Session& session)
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT ciphertext, iv, tag, version FROM folders WHERE account_id = ?"), {session.accountId});
    // No row means that nothing was saved yet, which putFolders counts as version 0.
    if (!row.next())
        return {{QStringLiteral("folders"), QJsonValue::Null}};
    return {{QStringLiteral("folders"),
             QJsonObject{{QStringLiteral("ciphertext"), crypto::bytesToBase64(row.value(0).toByteArray())},
                         {QStringLiteral("iv"), crypto::bytesToBase64(row.value(1).toByteArray())},
                         {QStringLiteral("tag"), crypto::bytesToBase64(row.value(2).toByteArray())},
                         {QStringLiteral("version"), row.value(3).toLongLong()}}}};
}

QJsonObject AccountRecords::putFolders(const Session& session, const JsonFields& body)
{
    const QByteArray ciphertext = body.base64(QStringLiteral("ciphertext"));
    const QByteArray iv = body.base64(QStringLiteral("iv"), 12);
    const QByteArray tag = body.base64(QStringLiteral("tag"), 16);
    const qint64 baseVersion = body.integer(QStringLiteral("baseVersion"));
    const QVariant stored =
        m_database.scalar(QStringLiteral("SELECT version FROM folders WHERE account_id = ?"), {session.accountId});
    // With no row the current version is 0, so a first save sends 0 and is stored as 1. A second
    // client that still sends 0 then gets the conflict and cannot overwrite what it has not seen.
    const qint64 current = stored.isValid() ? stored.toLongLong() : 0;
    if (baseVersion != current)
        throw ApiError(409, QStringLiteral("version_conflict"));
    // Replaces the old row only if account_id is unique in the table. The version was read by a
    // separate statement, so no other write may come between the two.
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO folders (account_id, ciphertext, iv, tag, version)"
                                  " VALUES (?, ?, ?, ?, ?)"),
                   {session.accountId, ciphertext, iv, tag, current + 1});
    return folders(session);
}

QJsonObject AccountRecords::autoSave(const Session& session)
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT auto_save_logins, auto_save_cards FROM accounts WHERE id = ?"), {session.accountId});
    row.next();
    return {{QStringLiteral("logins"), row.value(0).toBool()}, {QStringLiteral("cards"), row.value(1).toBool()}};
}

QJsonObject AccountRecords::setAutoSave(const Session& session, const JsonFields& body)
{
    const std::optional<bool> logins = body.optionalBoolean(QStringLiteral("logins"));
    const std::optional<bool> cards = body.optionalBoolean(QStringLiteral("cards"));
    if (!logins && !cards)
        throw ApiError::badRequest(QStringLiteral("logins or cards is required"));
    // An absent switch keeps its stored value, hence one statement per switch.
    if (logins)
        m_database.run(QStringLiteral("UPDATE accounts SET auto_save_logins = ? WHERE id = ?"),
                       {*logins, session.accountId});
    if (cards)
        m_database.run(QStringLiteral("UPDATE accounts SET auto_save_cards = ? WHERE id = ?"),
                       {*cards, session.accountId});
    return autoSave(session);
}

} // namespace tamrel::server
