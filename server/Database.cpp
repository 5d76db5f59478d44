/*
 * Keeps the server's state behind one SQLite connection, which the constructor opens, configures
 * and gives its tables. The connection lives in Qt's global registry and the object holds just its
 * name, so each statement looks it up again. run prepares, binds and executes, and turns a failure
 * into DatabaseError; scalar, begin, commit and createSchema go through it, while rollback avoids
 * it because it must not throw. m_depth counts the open transactions and picks between a real
 * transaction and a savepoint, so transactions have to be closed in the reverse order of opening.
 */
#include "server/Database.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QUuid>

namespace tamrel::server {
namespace {

// Bearer secrets (tokens, tickets) and codes are kept only as digests or verifiers; key material only in
// the forms the client sealed. Binary values are BLOBs and leave as Base64.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS server_secrets (name TEXT PRIMARY KEY, value BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS accounts ("
    " id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE, user_id TEXT NOT NULL UNIQUE,"
    " kdf_salt BLOB NOT NULL, kdf_memory INTEGER NOT NULL, kdf_iterations INTEGER NOT NULL,"
    " kdf_parallelism INTEGER NOT NULL, auth_salt BLOB NOT NULL, auth_verifier BLOB NOT NULL,"
    " wrapped_vault_key BLOB NOT NULL, wrap_iv BLOB NOT NULL, wrap_tag BLOB NOT NULL,"
    " email_verified INTEGER NOT NULL DEFAULT 1, suspended INTEGER NOT NULL DEFAULT 0,"
    " require_second_factor INTEGER NOT NULL DEFAULT 0, totp_secret BLOB, totp_last_step INTEGER NOT NULL DEFAULT 0,"
    " revision INTEGER NOT NULL DEFAULT 0, tombstone_floor INTEGER NOT NULL DEFAULT 0,"
    " auto_save_logins INTEGER NOT NULL DEFAULT 0, auto_save_cards INTEGER NOT NULL DEFAULT 0,"
    " public_key BLOB, encrypted_private_key BLOB, private_key_iv BLOB, private_key_tag BLOB)",
    "CREATE TABLE IF NOT EXISTS backup_codes ("
    " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " salt BLOB NOT NULL, verifier BLOB NOT NULL, used_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS devices ("
    " id TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, created_at INTEGER NOT NULL, last_seen INTEGER NOT NULL,"
    " pin_salt BLOB, pin_verifier BLOB, pin_share BLOB, pin_failures INTEGER NOT NULL DEFAULT 0, hello_share BLOB)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_digest BLOB PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " device_id TEXT NOT NULL REFERENCES devices(id) ON DELETE CASCADE, created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tickets ("
    " digest BLOB PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " device_id TEXT, device_name TEXT NOT NULL, replace_device INTEGER NOT NULL, expires_at INTEGER NOT NULL,"
    " email_code_salt BLOB, email_code_verifier BLOB, email_code_expires INTEGER,"
    " email_codes_sent INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS items ("
    " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, id TEXT NOT NULL,"
    " ciphertext BLOB, iv BLOB, tag BLOB, encrypted_name BLOB, name_iv BLOB, name_tag BLOB,"
    " version INTEGER NOT NULL, revision INTEGER NOT NULL, updated_at TEXT NOT NULL,"
    " deleted INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (account_id, id))",
    "CREATE INDEX IF NOT EXISTS items_by_revision ON items (account_id, revision)",
    "CREATE TABLE IF NOT EXISTS folders ("
    " account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,"
    " ciphertext BLOB NOT NULL, iv BLOB NOT NULL, tag BLOB NOT NULL, version INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS organisations ("
    " id INTEGER PRIMARY KEY, name TEXT NOT NULL, billing_active INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE IF NOT EXISTS collections ("
    " id TEXT PRIMARY KEY, organisation_id INTEGER NOT NULL REFERENCES organisations(id),"
    " encrypted_name BLOB NOT NULL, name_iv BLOB NOT NULL, name_tag BLOB NOT NULL, key_version INTEGER NOT NULL)",
    // A NULL permission is sent without `permission`, which members read as READ.
    "CREATE TABLE IF NOT EXISTS collection_members ("
    " collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE,"
    " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, permission TEXT,"
    " PRIMARY KEY (collection_id, account_id))",
    "CREATE TABLE IF NOT EXISTS collection_seals ("
    " collection_id TEXT NOT NULL, account_id INTEGER NOT NULL, key_version INTEGER NOT NULL,"
    " ephemeral_public_key BLOB NOT NULL, key_iv BLOB NOT NULL, sealed_key BLOB NOT NULL, key_tag BLOB NOT NULL,"
    " PRIMARY KEY (collection_id, account_id, key_version),"
    " FOREIGN KEY (collection_id, account_id) REFERENCES collection_members(collection_id, account_id)"
    " ON DELETE CASCADE)",
    "CREATE TABLE IF NOT EXISTS shared_items ("
    " collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE, id TEXT NOT NULL,"
    " ciphertext BLOB NOT NULL, iv BLOB NOT NULL, tag BLOB NOT NULL, encrypted_name BLOB NOT NULL,"
    " name_iv BLOB NOT NULL, name_tag BLOB NOT NULL, key_version INTEGER NOT NULL, version INTEGER NOT NULL,"
    " updated_at TEXT NOT NULL, PRIMARY KEY (collection_id, id))",
};

} // namespace

// The UUID keeps the connection name unique: Qt replaces a connection when another is added under
// the same name, which would break a second Database in the same process.
Database::Database(const QString& filePath)
    : m_connectionName(QStringLiteral("tamrel-devserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The file holds verifiers and sealed keys: ours alone, like the key and outbox files. SQLite gives its
    // journal files the database file's mode.
    if (filePath != QStringLiteral(":memory:")) {
        // Create the file before SQLite does, so that it has its narrow mode while it is still
        // empty. ReadWrite without Truncate keeps the content of an existing database. The block
        // closes the file again before SQLite opens the same path.
        QFile file(filePath);
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // The mode passed to open counts only for a file that open creates; setPermissions narrows
        // one that was there already.
        if (!file.open(QIODevice::ReadWrite, owner) || !file.setPermissions(owner))
            throw DatabaseError(
                (QStringLiteral("cannot create ") + filePath + QStringLiteral(": ") + file.errorString())
                    .toStdString());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(filePath);
    if (!db.open()) {
        // Take the reason before the handle is dropped. removeDatabase wants no QSqlDatabase left
        // on the connection, and a constructor that throws gets no destructor call, so the
        // registry entry is removed here.
        const QString reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DatabaseError((QStringLiteral("cannot open ") + filePath + QStringLiteral(": ") + reason).toStdString());
    }
    run(QStringLiteral("PRAGMA foreign_keys = ON"));
    // WAL lets other connections read while one writes. Switching to it is not possible inside a
    // transaction, so it comes before createSchema.
    run(QStringLiteral("PRAGMA journal_mode = WAL"));
    // Wait up to 5000 ms for a lock that another connection holds, instead of failing at once.
    run(QStringLiteral("PRAGMA busy_timeout = 5000"));
    createSchema();
}

Database::~Database()
{
    {
        // The inner scope destroys this handle before removeDatabase runs. The false argument
        // keeps Qt from opening a closed connection just to close it. Queries returned by run
        // should be gone by now as well, since they use the same connection.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString Database::fileInDataDirectory(const QString& dataDir)
{
    // mkpath also succeeds when the directory exists, so an existing one is narrowed to owner
    // access on each call too.
    if (!QDir().mkpath(dataDir) ||
        !QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw DatabaseError((QStringLiteral("cannot create the data directory ") + dataDir).toStdString());
    return QDir(dataDir).filePath(QStringLiteral("tamrel-devserver.sqlite"));
}

QSqlQuery Database::run(const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.prepare(sql))
        throw DatabaseError((QStringLiteral("cannot prepare: ") + query.lastError().text()).toStdString());
    // Values fill the placeholders from left to right, so their order must follow the SQL. A count
    // that does not match makes exec fail and ends as a DatabaseError.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError((QStringLiteral("statement failed: ") + query.lastError().text()).toStdString());
    return query;
}

QVariant Database::scalar(const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery query = run(sql, values);
    if (!query.next())
        return {};
    return query.value(0);
}

// Nested transactions become savepoints, so that a step which is atomic on its own can also be part of a
// larger whole.
void Database::begin()
{
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through the work. Two nested calls from depth 0 run BEGIN IMMEDIATE, then
    // SAVEPOINT level1, and leave the depth at 2. The count goes up after the statement, so a
    // begin that throws leaves it unchanged.
    run(m_depth == 0 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT level%1").arg(m_depth));
    ++m_depth;
}

void Database::commit()
{
    // Counting down first gives the number that the matching begin used: depth 2 becomes 1 and
    // releases level1, depth 1 becomes 0 and commits. Releasing a savepoint makes nothing durable;
    // an outer rollback still undoes its changes.
    --m_depth;
    run(m_depth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE level%1").arg(m_depth));
}

void Database::rollback() noexcept
{
    --m_depth;
    // A plain query is used because run throws, and this is called from the Transaction
    // destructor, possibly while another exception is unwinding.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (m_depth == 0) {
        query.exec(QStringLiteral("ROLLBACK"));
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to follow
        // to remove it.
        query.exec(QStringLiteral("ROLLBACK TO level%1").arg(m_depth));
        query.exec(QStringLiteral("RELEASE level%1").arg(m_depth));
    }
}

void Database::createSchema()
{
    // One transaction around all statements means a failure leaves no half-built schema. IF NOT
    // EXISTS makes this harmless on later opens, but it also means that a column added to kSchema
    // does not reach a table that already exists.
    Transaction transaction(*this);
    for (const char* statement : kSchema)
        run(QString::fromLatin1(statement));
    transaction.commit();
}

} // namespace tamrel::server
