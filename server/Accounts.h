#pragma once

#include "server/Secrets.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tamrel::server {

class Database;

// One account row: what sign-in needs to know about it.
struct Account
{
    qint64 id = 0;
    QString email;
    QString userId; // the member id that binds the private key and sealed collection keys
    QByteArray kdfSalt;
    qint64 kdfMemoryKib = 0;
    qint64 kdfIterations = 0;
    qint64 kdfParallelism = 0;
    Verifier auth;
    QByteArray wrappedVaultKey;
    QByteArray wrapIv;
    QByteArray wrapTag;
    bool emailVerified = true;
    bool suspended = false;
    bool requireSecondFactor = false;
    QByteArray totpSecret; // empty without TOTP
    qint64 totpLastStep = 0;
};

// Reads accounts and checks their auth hash. Main thread only.
class Accounts
{
public:
    explicit Accounts(Database& database) : m_database(database) {}

    // Addresses compare trimmed and in lower case.
    static QString normalizeEmail(const QString& email);

    std::optional<Account> byEmail(const QString& email);
    // The account of a live session; throws DatabaseError if it vanished.
    Account byId(qint64 id);
    // Constant-time check of a presented auth hash against the stored verifier.
    static bool checkAuthHash(const Account& account, QByteArrayView authHash);
    static QJsonObject kdfParams(const Account& account);

private:
    Database& m_database;
};

} // namespace tamrel::server
