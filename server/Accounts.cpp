/*
 * Loads account rows and turns them into Account values. Both lookups select the same columns and
 * hand the row to one mapping function, so they fill the same fields. An unknown email is an
 * ordinary empty result, while an unknown id throws. The hash check and kdfParams work on an
 * account already loaded, without a query.
 */
#include "server/Accounts.h"

#include "server/Database.h"

#include <QSqlQuery>
#include <QVariant>

namespace tamrel::server {
namespace {

// fromRow reads these by position, so a column added, removed or moved here needs the same change
// there.
const QString kColumns = QStringLiteral(
    "id, email, user_id, kdf_salt, kdf_memory, kdf_iterations, kdf_parallelism, auth_salt, auth_verifier,"
    " wrapped_vault_key, wrap_iv, wrap_tag, email_verified, suspended, require_second_factor, totp_secret,"
    " totp_last_step");

// The row must already stand on a record, that is, next() has returned true.
Account fromRow(const QSqlQuery& row)
{
    Account account;
    account.id = row.value(0).toLongLong();
    account.email = row.value(1).toString();
    account.userId = row.value(2).toString();
    account.kdfSalt = row.value(3).toByteArray();
    account.kdfMemoryKib = row.value(4).toLongLong();
    account.kdfIterations = row.value(5).toLongLong();
    account.kdfParallelism = row.value(6).toLongLong();
    account.auth = {row.value(7).toByteArray(), row.value(8).toByteArray()};
    account.wrappedVaultKey = row.value(9).toByteArray();
    account.wrapIv = row.value(10).toByteArray();
    account.wrapTag = row.value(11).toByteArray();
    account.emailVerified = row.value(12).toBool();
    account.suspended = row.value(13).toBool();
    account.requireSecondFactor = row.value(14).toBool();
    account.totpSecret = row.value(15).toByteArray();
    account.totpLastStep = row.value(16).toLongLong();
    return account;
}

} // namespace

// The lookup normalizes only its argument, so stored addresses must already be in this form to be
// found.
QString Accounts::normalizeEmail(const QString& email)
{
    return email.trimmed().toLower();
}

std::optional<Account> Accounts::byEmail(const QString& email)
{
    QSqlQuery row =
        m_database.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM accounts WHERE email = ?"),
                       {normalizeEmail(email)});
    if (!row.next())
        return std::nullopt;
    return fromRow(row);
}

Account Accounts::byId(qint64 id)
{
    QSqlQuery row =
        m_database.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM accounts WHERE id = ?"), {id});
    if (!row.next())
        throw DatabaseError("account vanished");
    return fromRow(row);
}

bool Accounts::checkAuthHash(const Account& account, QByteArrayView authHash)
{
    return matchesVerifier(authHash, account.auth, kAuthPurpose);
}

QJsonObject Accounts::kdfParams(const Account& account)
{
    // The values come from the account's own row, so they may differ between accounts.
    return {{QStringLiteral("memoryKib"), account.kdfMemoryKib},
            {QStringLiteral("iterations"), account.kdfIterations},
            {QStringLiteral("parallelism"), account.kdfParallelism}};
}

} // namespace tamrel::server
