/*
 * Signs a user in with a password and, where the account asks for it, a second factor. login
 * checks the password and either issues a session at once or throws a 401 that carries a ticket;
 * secondFactor trades that ticket and one proof for the session. The tickets table holds all state
 * between the two requests, including the device choice made in the first and the verifier of an
 * e-mailed code. Failed passwords and failed codes are counted in the same rate limiter by e-mail
 * address, while PIN failures are counted by PinService.
 */
#include "server/LoginService.h"

#include "crypto/Encoding.h"
#include "crypto/Random.h"
#include "crypto/Totp.h"
#include "server/Accounts.h"
#include "server/ApiError.h"
#include "server/Clock.h"
#include "server/Database.h"
#include "server/DeviceSessions.h"
#include "server/JsonFields.h"
#include "server/Outbox.h"
#include "server/PinService.h"
#include "server/RateLimiter.h"
#include "server/Secrets.h"

#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QSqlQuery>
#include <QVariant>

namespace tamrel::server {

// A copy of one tickets row, taken when a request presents the ticket. Changes are written to the
// row by digest and do not show up in a copy already read. Without a deviceId the ticket has no
// device whose PIN could be checked.
struct LoginService::Ticket
{
    QByteArray digest;
    qint64 accountId = 0;
    std::optional<QString> deviceId;
    QString deviceName;
    bool replaceDevice = false;
    qint64 expiresAt = 0;
    Verifier emailCode;
    qint64 emailCodeExpires = 0;
    int emailCodesSent = 0;
};

namespace {

const QString kEmail = QStringLiteral("email");

ApiError ticketExpired()
{
    return ApiError(401, QStringLiteral("ticket_expired"));
}

ApiError invalidSecondFactor()
{
    return ApiError(401, QStringLiteral("invalid_second_factor"));
}

QString normalizeBackupCode(QString code)
{
    code.remove(u' ');
    code.remove(u'-');
    return code.toLower();
}

} // namespace

QByteArray LoginService::serverSecret(const QString& name)
{
    QByteArray secret =
        m_database.scalar(QStringLiteral("SELECT value FROM server_secrets WHERE name = ?"), {name}).toByteArray();
    // Created on first use and then kept in the database. Replacing a stored secret would change
    // the salt that prelogin gives for each unknown address.
    if (secret.isEmpty()) {
        secret = crypto::randomPublicBytes(32);
        m_database.run(QStringLiteral("INSERT INTO server_secrets (name, value) VALUES (?, ?)"), {name, secret});
    }
    return secret;
}

QJsonObject LoginService::prelogin(const JsonFields& body)
{
    const QString email = Accounts::normalizeEmail(body.text(kEmail, 320));
    if (const std::optional<Account> account = m_accounts.byEmail(email)) {
        return {{QStringLiteral("kdfSalt"), crypto::bytesToBase64(account->kdfSalt)},
                {QStringLiteral("kdfParams"), Accounts::kdfParams(*account)}};
    }
    // An HMAC of the address keyed with the server secret, cut from 32 bytes to 16. The same
    // address gives the same salt on every call, and without the secret the salt cannot be
    // recomputed and recognized as made up.
    const QByteArray salt = QMessageAuthenticationCode::hash(email.toUtf8(), serverSecret(QStringLiteral("prelogin")),
                                                             QCryptographicHash::Sha256)
                                .left(16);
    return {{QStringLiteral("kdfSalt"), crypto::bytesToBase64(salt)},
            {QStringLiteral("kdfParams"), QJsonObject{{QStringLiteral("memoryKib"), 65536},
                                                      {QStringLiteral("iterations"), 3},
                                                      {QStringLiteral("parallelism"), 1}}}};
}

QJsonObject LoginService::login(const JsonFields& body, QChar kind)
{
    const QString email = Accounts::normalizeEmail(body.text(kEmail, 320));
    // A hash of the wrong length is a bad request thrown before the limiter is consulted, so it
    // does not count as a failed sign-in.
    const QByteArray authHash = body.base64(QStringLiteral("authHash"), 32);
    const std::optional<QString> presentedDevice = body.optionalText(QStringLiteral("deviceId"), 64);
    const QString deviceName = body.text(QStringLiteral("deviceName"), 200);
    const bool replaceDevice = body.optionalBoolean(QStringLiteral("replaceDevice")).value_or(false);

    m_limiter.check(email);
    const std::optional<Account> account = m_accounts.byEmail(email);
    if (!account) {
        // The same work as for a real account, so the time taken does not tell which addresses exist.
        (void)matchesVerifier(authHash, makeVerifier(authHash, kAuthPurpose), kAuthPurpose);
    }
    // Unknown address and wrong password share one branch: both are counted and both give the same
    // error, so neither the answer nor the limiter tells them apart.
    if (!account || !Accounts::checkAuthHash(*account, authHash)) {
        m_limiter.recordFailure(email);
        throw ApiError(401, QStringLiteral("invalid_credentials"));
    }
    // Checked only once the password has matched, so the state of an account is told to no one who
    // lacks its password.
    if (!account->emailVerified)
        throw ApiError(403, QStringLiteral("email_unverified"));
    if (account->suspended)
        throw ApiError(403, QStringLiteral("account_suspended"));

    const std::optional<QString> device = m_devices.knownDevice(account->id, presentedDevice);
    m_devices.checkLimit(account->id, device, replaceDevice);
    // The limiter is not reset on this path. Wrong second-factor codes are counted under the
    // account's address, and a reset here would let each repeat of the password step wipe that
    // count.
    if (account->requireSecondFactor) {
        const QString ticket = issueTicket(*account, device, deviceName, replaceDevice);
        throw ApiError(401, QStringLiteral("two_factor_required"),
                       {{QStringLiteral("ticket"), ticket},
                        {QStringLiteral("methods"), QJsonArray::fromStringList(methodsFor(*account, device))}});
    }
    m_limiter.reset(email);
    const IssuedSession issued = m_devices.issue(account->id, device, deviceName, replaceDevice, kind);
    return {{QStringLiteral("token"), issued.token}, {QStringLiteral("deviceId"), issued.deviceId}};
}

QString LoginService::issueTicket(const Account& account, const std::optional<QString>& deviceId,
                                  const QString& deviceName, bool replaceDevice)
{
    const qint64 now = m_clock.nowMs();
    // Expired tickets are swept whenever a new one is issued, so abandoned sign-ins do not pile
    // up.
    m_database.run(QStringLiteral("DELETE FROM tickets WHERE expires_at <= ?"), {now});
    const QString ticket = randomUrlSafeText();
    // The row gets lookupDigest of the ticket, and the text itself goes only to the client.
    // openTicket has to apply the same function to find the row again. A missing device is stored
    // as NULL, which openTicket reads back as no deviceId.
    m_database.run(QStringLiteral("INSERT INTO tickets (digest, account_id, device_id, device_name, replace_device,"
                                  " expires_at) VALUES (?, ?, ?, ?, ?, ?)"),
                   {lookupDigest(ticket), account.id, deviceId ? QVariant(*deviceId) : QVariant(), deviceName,
                    replaceDevice, now + kTicketLifetimeMs});
    return ticket;
}

QStringList LoginService::methodsFor(const Account& account, const std::optional<QString>& deviceId)
{
    QStringList methods;
    if (!account.totpSecret.isEmpty())
        methods.append(QStringLiteral("totp"));
    const qint64 unusedCodes =
        m_database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM backup_codes WHERE account_id = ? AND used_at IS NULL"),
                    {account.id})
            .toLongLong();
    if (unusedCodes > 0)
        methods.append(QStringLiteral("backup"));
    // E-mail is offered without a condition, so the list is never empty. A PIN belongs to a
    // device, so it is offered only when the device is known and has one.
    methods.append(QStringLiteral("email"));
    if (deviceId && m_pins.hasPin(*deviceId))
        methods.append(QStringLiteral("pin"));
    return methods;
}

LoginService::Ticket LoginService::openTicket(const QString& text)
{
    QSqlQuery row =
        m_database.run(QStringLiteral("SELECT digest, account_id, device_id, device_name, replace_device, expires_at,"
                                      " email_code_salt, email_code_verifier, email_code_expires, email_codes_sent"
                                      " FROM tickets WHERE digest = ?"),
                       {lookupDigest(text)});
    // An unknown, used or swept ticket gives the same error as an expired one, and the client's
    // way on is the same: start again with the password.
    if (!row.next())
        throw ticketExpired();
    Ticket ticket;
    ticket.digest = row.value(0).toByteArray();
    ticket.accountId = row.value(1).toLongLong();
    if (!row.value(2).isNull())
        ticket.deviceId = row.value(2).toString();
    ticket.deviceName = row.value(3).toString();
    ticket.replaceDevice = row.value(4).toBool();
    ticket.expiresAt = row.value(5).toLongLong();
    // The indexes follow the column order of the SELECT above, so the two must change together. A
    // NULL verifier becomes an empty hash, which checkEmailCode refuses.
    ticket.emailCode = {row.value(6).toByteArray(), row.value(7).toByteArray()};
    ticket.emailCodeExpires = row.value(8).toLongLong();
    ticket.emailCodesSent = row.value(9).toInt();
    // A ticket is already dead at the exact millisecond of expiresAt, which agrees with the <= of
    // the sweep in issueTicket.
    if (m_clock.nowMs() >= ticket.expiresAt) {
        m_database.run(QStringLiteral("DELETE FROM tickets WHERE digest = ?"), {ticket.digest});
        throw ticketExpired();
    }
    return ticket;
}

QJsonObject LoginService::secondFactor(const JsonFields& body, QChar kind)
{
    const Ticket ticket = openTicket(body.text(QStringLiteral("ticket"), 64));
    const Account account = m_accounts.byId(ticket.accountId);
    m_limiter.check(account.email);
    // Checked again because the account may have been suspended after the password step. The
    // ticket is removed as well, so it does not become usable if the suspension is lifted.
    if (account.suspended) {
        m_database.run(QStringLiteral("DELETE FROM tickets WHERE digest = ?"), {ticket.digest});
        throw ApiError(403, QStringLiteral("account_suspended"));
    }

    const std::optional<QString> code = body.optionalText(QStringLiteral("code"), 16);
    const std::optional<QString> backupCode = body.optionalText(QStringLiteral("backupCode"), 64);
    const std::optional<QString> emailCode = body.optionalText(QStringLiteral("emailCode"), 16);
    const bool pin = body.has(QStringLiteral("pinAuth"));
    // Each proof present adds one: code with pinAuth gives 2, none gives 0, and both are refused
    // before any proof is checked. The choice below relies on this, since its last case
    // dereferences emailCode without a test.
    if (int(code.has_value()) + int(backupCode.has_value()) + int(emailCode.has_value()) + int(pin) != 1)
        throw ApiError::badRequest(QStringLiteral("exactly one of code, backupCode, pinAuth, emailCode is required"));

    if (pin) {
        if (!ticket.deviceId)
            throw ApiError(403, QStringLiteral("pin_locked"));
        // The PIN has its own meter (invalid_pin, pin_locked) shared with PIN unlock.
        m_pins.verify(*ticket.deviceId, body.base64(QStringLiteral("pinAuth")));
    } else {
        const bool accepted = code         ? checkTotp(account, *code)
                              : backupCode ? checkBackupCode(account, *backupCode)
                                           : checkEmailCode(ticket, *emailCode);
        // The ticket is kept here too, so the user may retry until it expires or the limiter steps
        // in.
        if (!accepted) {
            m_limiter.recordFailure(account.email);
            throw invalidSecondFactor();
        }
    }

    // Removing the ticket makes it single-use, and with it goes the e-mailed code stored in its
    // row. That is why checkEmailCode has nothing to mark as used.
    m_database.run(QStringLiteral("DELETE FROM tickets WHERE digest = ?"), {ticket.digest});
    m_limiter.reset(account.email);
    const bool replaceDevice =
        ticket.replaceDevice || body.optionalBoolean(QStringLiteral("replaceDevice")).value_or(false);
    const IssuedSession issued = m_devices.issue(account.id, ticket.deviceId, ticket.deviceName, replaceDevice, kind);
    return {{QStringLiteral("token"), issued.token}, {QStringLiteral("deviceId"), issued.deviceId}};
}

bool LoginService::checkTotp(const Account& account, const QString& code)
{
    const std::optional<qint64> step =
        crypto::totp::matchingStep(account.totpSecret, code.trimmed(), m_clock.nowMs() / 1000);
    // A step at or before the last one accepted would be a replayed code.
    if (!step || *step <= account.totpLastStep)
        return false;
    m_database.run(QStringLiteral("UPDATE accounts SET totp_last_step = ? WHERE id = ?"), {*step, account.id});
    return true;
}

bool LoginService::checkBackupCode(const Account& account, const QString& code)
{
    // Spaces, hyphens and case do not matter: "AB12-cd 34" is compared as "ab12cd34". Codes must
    // have been hashed in that form to match.
    const QByteArray normalized = normalizeBackupCode(code).toUtf8();
    QSqlQuery rows = m_database.run(
        QStringLiteral("SELECT rowid, salt, verifier FROM backup_codes WHERE account_id = ? AND used_at IS NULL"),
        {account.id});
    // Every code has its own salt, so no single digest can be looked up and the unused rows are
    // tried one by one. A match is stamped with used_at, which hides it from this query and from
    // the count in methodsFor.
    while (rows.next()) {
        if (matchesVerifier(normalized, {rows.value(1).toByteArray(), rows.value(2).toByteArray()},
                            kBackupCodePurpose)) {
            m_database.run(QStringLiteral("UPDATE backup_codes SET used_at = ? WHERE rowid = ?"),
                           {m_clock.nowMs(), rows.value(0)});
            return true;
        }
    }
    return false;
}

bool LoginService::checkEmailCode(const Ticket& ticket, const QString& code)
{
    // An empty hash means there is no code to compare with, so it must fail before matchesVerifier
    // is asked.
    if (ticket.emailCode.hash.isEmpty() || m_clock.nowMs() >= ticket.emailCodeExpires)
        return false;
    if (!matchesVerifier(code.trimmed().toUtf8(), ticket.emailCode, kEmailCodePurpose))
        return false;
    return true;
}

QJsonObject LoginService::sendEmailCode(const JsonFields& body)
{
    const Ticket ticket = openTicket(body.text(QStringLiteral("ticket"), 64));
    if (ticket.emailCodesSent >= kEmailCodesPerTicket)
        throw ApiError(429, QStringLiteral("rate_limited"));
    const Account account = m_accounts.byId(ticket.accountId);
    const QString code = randomDigits(6);
    const Verifier verifier = makeVerifier(code.toUtf8(), kEmailCodePurpose);
    // A code never outlives its ticket. Sent two minutes into a five-minute ticket, it lasts three
    // more minutes, not the ten of kEmailCodeLifetimeMs.
    const qint64 expires = qMin(ticket.expiresAt, m_clock.nowMs() + kEmailCodeLifetimeMs);
    // A new code overwrites the previous verifier, so only the latest one works. The count rises
    // in the same statement; with a limit of 5, the fifth request still sees 4 and passes, and the
    // sixth gets 429.
    m_database.run(QStringLiteral("UPDATE tickets SET email_code_salt = ?, email_code_verifier = ?,"
                                  " email_code_expires = ?, email_codes_sent = email_codes_sent + 1"
                                  " WHERE digest = ?"),
                   {verifier.salt, verifier.hash, expires, ticket.digest});
    m_outbox.send(m_clock.nowIso(), account.email, QStringLiteral("Your Tamrel sign-in code is ") + code);
    return {{QStringLiteral("sent"), true}};
}

QJsonObject LoginService::logout(const QString& token)
{
    // The result is not used; only an exception from authenticate would keep revoke from running.
    m_devices.authenticate(token);
    m_devices.revoke(token);
    return {};
}

} // namespace tamrel::server
