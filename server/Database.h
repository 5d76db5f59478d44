#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <stdexcept>

namespace tamrel::server {

// A failed statement or an unusable database file.
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The server's SQLite file: one connection, the schema created on open. Every statement is prepared and
// takes its values as bound parameters, so nothing a client sends becomes SQL. Main thread only.
class Database
{
public:
    // Opens or creates `filePath`; throws DatabaseError.
    explicit Database(const QString& filePath);
    // The database file of a data directory, which is created private to the user (it holds the outbox and
    // the TLS key as well). Throws DatabaseError.
    static QString fileInDataDirectory(const QString& dataDir);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement with positional values; throws DatabaseError. The query is positioned before
    // the first row.
    QSqlQuery run(const QString& sql, std::initializer_list<QVariant> values = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, std::initializer_list<QVariant> values = {});

    // Transactions nest; prefer the Transaction guard.
    void begin();
    void commit();
    void rollback() noexcept; // a failure leaves the transaction to SQLite, which ends it on close

private:
    void createSchema();

    QString m_connectionName;
    int m_depth = 0;
};

// Commits only when told to; a scope left by an exception rolls back.
class Transaction
{
public:
    explicit Transaction(Database& database) : m_database(database) { m_database.begin(); }
    ~Transaction()
    {
        if (!m_done)
            m_database.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        m_database.commit();
        m_done = true;
    }

private:
    Database& m_database;
    bool m_done = false;
};

} // namespace tamrel::server
