#pragma once

#include <QByteArray>
#include <QChar>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tamrel::server {

class Accounts;
class Clock;
class Database;
class DeviceSessions;
class JsonFields;
class Outbox;
class PinService;
class RateLimiter;
struct Account;

// Sign-in: prelogin, the password step, the second-factor ticket and its methods, logout. The device limit
// is checked in the password step, before any second factor, and the ticket carries replaceDevice because
// the client's second step always sends false. Main thread only.
class LoginService
{
public:
    static constexpr qint64 kTicketLifetimeMs = 5 * 60 * 1000;
    static constexpr qint64 kEmailCodeLifetimeMs = 10 * 60 * 1000;
    static constexpr int kEmailCodesPerTicket = 5;

    LoginService(Database& database, const Clock& clock, Accounts& accounts, DeviceSessions& devices, PinService& pins,
                 RateLimiter& limiter, Outbox& outbox)
        : m_database(database), m_clock(clock), m_accounts(accounts), m_devices(devices), m_pins(pins),
          m_limiter(limiter), m_outbox(outbox)
    {}

    // {email} → {kdfSalt, kdfParams}. An unknown address gets a salt derived from a server secret, stable
    // across calls and restarts, so the answer does not tell whether an account exists.
    QJsonObject prelogin(const JsonFields& body);
    // {email, authHash, deviceId?, deviceName, replaceDevice} → {token, deviceId}, or 401
    // "two_factor_required" with a ticket and the methods.
    QJsonObject login(const JsonFields& body, QChar kind);
    // {ticket, code | backupCode | pinAuth | emailCode, replaceDevice} → {token, deviceId}.
    QJsonObject secondFactor(const JsonFields& body, QChar kind);
    // {ticket} → {sent: true}; the code goes to the outbox.
    QJsonObject sendEmailCode(const JsonFields& body);
    QJsonObject logout(const QString& token);

private:
    struct Ticket;

    QByteArray serverSecret(const QString& name);
    QString issueTicket(const Account& account, const std::optional<QString>& deviceId, const QString& deviceName,
                        bool replaceDevice);
    QStringList methodsFor(const Account& account, const std::optional<QString>& deviceId);
    Ticket openTicket(const QString& text);
    bool checkTotp(const Account& account, const QString& code);
    bool checkBackupCode(const Account& account, const QString& code);
    bool checkEmailCode(const Ticket& ticket, const QString& code);

    Database& m_database;
    const Clock& m_clock;
    Accounts& m_accounts;
    DeviceSessions& m_devices;
    PinService& m_pins;
    RateLimiter& m_limiter;
    Outbox& m_outbox;
};

} // namespace tamrel::server
