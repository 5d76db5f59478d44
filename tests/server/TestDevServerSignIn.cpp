/*
 * Checks sign-in against the development server from prelogin to logout: passwords, device ids and
 * limits, second factors, tickets and rate limits. A login gives either a session token or, when a
 * second factor is required, a refusal carrying a ticket that secondFactor exchanges for a
 * session. Tests tell a live session from a dead one by using its token on a vault request. Each
 * test owns its fixture, whose configuration and clock it can change, so limits are reached with
 * few requests and waiting times pass at once.
 */
#include "crypto/Encoding.h"
#include "crypto/Identifiers.h"
#include "crypto/KeyHandle.h"
#include "crypto/Totp.h"
#include "server/Outbox.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/ServerRecords.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tamrel;
using test::await;
using test::DevServerFixture;
using test::LoginOutcome;

namespace {

// Goes the way a client does: the server's record is fetched with the session token and unwrapped
// with the key derived at login. A refused request gives a null handle, which the caller must
// check.
crypto::KeyHandle unwrapVaultKey(const DevServerFixture& fixture, const LoginOutcome& login)
{
    const engine::ApiResult record = await(fixture.api().vaultKey(login.token()));
    return record.ok ? test::unwrapVaultKeyRecord(login.encKey, record.object()) : crypto::KeyHandle();
}

// Fills exactly one field of the request, chosen by `method`. These names are the helper's own and
// differ from the list a login returns: the server offers "backup", while the value here is
// "backupCode". Any unlisted name is sent as `pinAuth`, so a misspelt method does not fail by
// itself.
engine::ApiResult secondFactor(const DevServerFixture& fixture, const QString& ticket, const QString& method,
                               const QString& value)
{
    engine::SecondFactorRequest request;
    request.ticket = ticket;
    if (method == QStringLiteral("code"))
        request.code = value;
    else if (method == QStringLiteral("backupCode"))
        request.backupCode = value;
    else if (method == QStringLiteral("emailCode"))
        request.emailCode = value;
    else
        request.pinAuth = value;
    return await(fixture.api().secondFactor(request));
}

// Reads the system clock, not the fixture's, so a shift made with advanceClock has no effect on
// the code returned here.
QString currentTotp(const QByteArray& secret)
{
    return crypto::totp::code(secret, QDateTime::currentSecsSinceEpoch());
}

// The result is empty when the outbox cannot be opened or holds no mail for the address. The
// address is compared exactly, so pass it as the server wrote it.
QString lastMailedCode(const QString& dataDir, const QString& email)
{
    QFile outbox(server::Outbox::filePath(dataDir));
    if (!outbox.open(QIODevice::ReadOnly))
        return {};
    QString code;
    // The loop runs to the end without stopping at a match, so with several mails to one address
    // the last one wins. The empty piece after a final line break has a single field and is
    // skipped by the count of three.
    for (const QByteArray& line : outbox.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 3 && QString::fromUtf8(fields.at(1)) == email)
            code = QString::fromUtf8(fields.at(2)).right(6);
    }
    return code;
}

} // namespace

class TestDevServerSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInOpensTheVault()
    {
        DevServerFixture fixture;
        // Registered with capitals, while the login below uses small letters and a trailing space,
        // so both differences must be smoothed out before the account is found.
        const server::ProvisionedAccount amal = fixture.addAccount(QStringLiteral("Amal@Example.com"));
        const QString itemId = fixture.provisioner().addItem(amal, test::loginItem(QStringLiteral("بريد العمل")));

        // Addresses match whatever their letter case.
        const LoginOutcome login = fixture.login(QStringLiteral("amal@example.com "), DevServerFixture::password());
        QVERIFY2(login.result.ok, qPrintable(login.result.code));
        QVERIFY(login.token().startsWith(QStringLiteral("tmd_")));

        // The key is taken from the server's answer, not from `amal.vaultKey`, which is at hand
        // but would leave the wrapped record untested. The item name then opens only if the
        // password led to the right key.
        const crypto::KeyHandle vaultKey = unwrapVaultKey(fixture, login);
        QVERIFY(!vaultKey.isNull());
        const engine::ApiResult items = await(fixture.api().items(login.token()));
        QVERIFY(items.ok);
        const QJsonArray list = items.object().value(QStringLiteral("items")).toArray();
        QCOMPARE(list.size(), 1);
        const QJsonObject record = list.at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("id")).toString(), itemId);
        QCOMPARE(test::itemName(vaultKey, record), QStringLiteral("بريد العمل"));
    }

    // An unknown address must get a salt that looks and behaves like a real one: 16 bytes, the
    // same on every request and different from that of another address. Any difference would tell
    // a caller which addresses have accounts.
    void preloginDoesNotRevealAccounts()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        // A refused request gives an empty string, which the size check on the first salt would
        // catch before the comparisons rely on it.
        const auto salt = [&fixture](const QString& email) {
            const engine::ApiResult answer = await(fixture.api().prelogin(email));
            return answer.ok ? answer.object().value(QStringLiteral("kdfSalt")).toString() : QString();
        };
        const QString unknown = salt(QStringLiteral("nobody@example.com"));
        QCOMPARE(crypto::base64ToBytes(unknown).size(), 16);
        QCOMPARE(salt(QStringLiteral("nobody@example.com")), unknown);
        QVERIFY(salt(QStringLiteral("someone@example.com")) != unknown);
        // A made-up salt held just in memory would change here, and the change would give the
        // address away as unknown.
        fixture.restart();
        QCOMPARE(salt(QStringLiteral("nobody@example.com")), unknown);
    }

    void refusedSignIns_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // This row and the next expect the same status and code, so the answer does not say
        // whether the address or the password was wrong.
        QTest::newRow("wrong password") << QStringLiteral("amal@example.com") << QStringLiteral("wrong") << 401
                                        << QStringLiteral("invalid_credentials");
        QTest::newRow("unknown address") << QStringLiteral("nobody@example.com") << DevServerFixture::password() << 401
                                         << QStringLiteral("invalid_credentials");
        // This row and the next use the right password. The account's state is named with a 403,
        // apart from the 401 for bad credentials.
        QTest::newRow("unverified") << QStringLiteral("new@example.com") << DevServerFixture::password() << 403
                                    << QStringLiteral("email_unverified");
        QTest::newRow("suspended") << QStringLiteral("gone@example.com") << DevServerFixture::password() << 403
                                   << QStringLiteral("account_suspended");
    }
    // All three accounts are present for every row, so a row picks its case by address and
    // password alone.
    void refusedSignIns()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        fixture.addAccount(QStringLiteral("new@example.com"),
                           [](server::NewAccount& options) { options.emailVerified = false; });
        fixture.addAccount(QStringLiteral("gone@example.com"),
                           [](server::NewAccount& options) { options.suspended = true; });
        const LoginOutcome login = fixture.login(email, password);
        QVERIFY(!login.result.ok);
        QCOMPARE(login.result.status, status);
        QCOMPARE(login.result.code, code);
    }

    // The device label is stored with the device: without one the login is the client's mistake (400),
    // not a failure of the server.
    void deviceNameIsRequired_data()
    {
        QTest::addColumn<QJsonValue>("deviceName");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // An undefined value marks the row where the member is left out, and null is a separate
        // row because it does travel in the JSON. Empty text is accepted: the label must be a
        // string but need not say anything.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 400 << QStringLiteral("bad_request");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 400 << QStringLiteral("bad_request");
        QTest::newRow("a number") << QJsonValue(7) << 400 << QStringLiteral("bad_request");
        QTest::newRow("empty text") << QJsonValue(QString()) << 200 << QString();
        QTest::newRow("a label") << QJsonValue(QStringLiteral("Tamrel — Linux")) << 200 << QString();
    }
    // The login is built by hand and sent raw, so that `deviceName` can be absent or of the wrong
    // type.
    void deviceNameIsRequired()
    {
        QFETCH(QJsonValue, deviceName);
        QFETCH(int, status);
        QFETCH(QString, code);
        DevServerFixture fixture;
        const server::ProvisionedAccount amal = fixture.addAccount(QStringLiteral("amal@example.com"));
        const QJsonObject kdf = await(fixture.api().prelogin(amal.email)).object();
        const QJsonObject params = kdf.value(QStringLiteral("kdfParams")).toObject();
        // Salt and cost parameters must be those prelogin returned for this account. With others
        // the derived hash would not match, and the 200 rows would fail for a reason unrelated to
        // the label.
        const crypto::AccountKeys keys = crypto::deriveKeys(
            DevServerFixture::password(), crypto::base64ToBytes(kdf.value(QStringLiteral("kdfSalt")).toString()),
            {params.value(QStringLiteral("memoryKib")).toDouble(),
             params.value(QStringLiteral("iterations")).toDouble(),
             params.value(QStringLiteral("parallelism")).toDouble()});
        QJsonObject body{{QStringLiteral("email"), amal.email},
                         {QStringLiteral("authHash"), crypto::bytesToBase64(keys.authHash.view())},
                         {QStringLiteral("replaceDevice"), false}};
        if (!deviceName.isUndefined())
            body.insert(QStringLiteral("deviceName"), deviceName);

        const engine::FetchResponse answer =
            fixture.raw(QStringLiteral("POST"), QStringLiteral("/api/desktop/login"), QJsonDocument(body).toJson());
        QCOMPARE(answer.status, status);
        const QJsonObject envelope = QJsonDocument::fromJson(answer.body).object();
        // On success there is no error object, so the lookup below yields an empty string and
        // equals the empty code of the 200 rows.
        QCOMPARE(envelope.value(QStringLiteral("ok")).toBool(), status == 200);
        QCOMPARE(envelope.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(), code);
    }

    void repeatedFailuresAreRateLimited()
    {
        // The limit is lowered to 3, so the loop uses it up and the fourth login is the first to
        // get 429.
        DevServerFixture fixture([](server::ServerConfig& config) { config.loginAttempts = 3; });
        fixture.addAccount(QStringLiteral("amal@example.com"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fixture.login(QStringLiteral("amal@example.com"), QStringLiteral("guess")).result.code,
                     QStringLiteral("invalid_credentials"));
        // Refused before the password is looked at, so the right one is refused too.
        const LoginOutcome limited = fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password());
        QCOMPARE(limited.result.status, 429);
        QCOMPARE(limited.result.code, QStringLiteral("rate_limited"));

        // Moves the server's clock by 15 minutes, 900000 ms, after which the right password works
        // again without any further step.
        fixture.advanceClock(15 * 60 * 1000);
        QVERIFY(fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password()).result.ok);
    }

    // A client may offer a device id, but the server keeps it only if the account already has that
    // device. Otherwise the login still succeeds, under a new id.
    void deviceIdsAreIssuedByTheServer()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        fixture.addAccount(QStringLiteral("omar@example.com"));
        const QString email = QStringLiteral("amal@example.com");
        const QString first = fixture.login(email, DevServerFixture::password()).deviceId();
        QVERIFY(!first.isEmpty());
        // The known id is offered in capitals and comes back in its stored spelling, so letter
        // case does not create a second device.
        QCOMPARE(fixture.login(email, DevServerFixture::password(), first.toUpper()).deviceId(), first);

        // A well-formed id the server has never issued. Taking it over would let clients choose
        // their own ids.
        const QString stranger = crypto::newItemId();
        const QString replaced = fixture.login(email, DevServerFixture::password(), stranger).deviceId();
        QVERIFY(replaced != stranger && replaced != first);
        // Another account's device is no device of this one.
        const QString omars =
            fixture.login(QStringLiteral("omar@example.com"), DevServerFixture::password()).deviceId();
        const QString fresh = fixture.login(email, DevServerFixture::password(), omars).deviceId();
        QVERIFY(fresh != omars);
    }

    // The order of use decides which device goes, so each login or request between the two
    // sign-ins and the replacement is part of the setup.
    void deviceLimitReplacesTheLeastRecentDevice()
    {
        DevServerFixture fixture([](server::ServerConfig& config) { config.deviceLimit = 2; });
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const QString email = QStringLiteral("amal@example.com");
        const LoginOutcome laptop = fixture.login(email, DevServerFixture::password());
        const LoginOutcome phone = fixture.login(email, DevServerFixture::password());
        QVERIFY(await(fixture.api().vaultKey(phone.token())).ok); // the phone is now the more recent

        // Two devices are known and the limit is 2, so a login without an id would make a third
        // and is refused.
        const LoginOutcome refused = fixture.login(email, DevServerFixture::password());
        QCOMPARE(refused.result.status, 403);
        QCOMPARE(refused.result.code, QStringLiteral("device_limit"));
        // A device the account knows is never refused.
        QVERIFY(fixture.login(email, DevServerFixture::password(), laptop.deviceId()).result.ok);

        // The last argument asks for a replacement. The laptop has just signed in again, so the
        // phone is now the least recently used and is the one to go.
        const LoginOutcome tablet = fixture.login(email, DevServerFixture::password(), std::nullopt, true);
        QVERIFY(tablet.result.ok);
        const engine::ApiResult revoked = await(fixture.api().vaultKey(phone.token()));
        QCOMPARE(revoked.status, 401);
        QCOMPARE(revoked.code, QStringLiteral("unauthorized"));
        // This token dates from the laptop's first login. It still works, so signing in again on a
        // known device does not end that device's earlier session.
        QVERIFY(await(fixture.api().vaultKey(laptop.token())).ok);
        QVERIFY(await(fixture.api().vaultKey(tablet.token())).ok);
    }

    // A full account is told so at the password step, before the user is asked for a code that
    // would then be wasted.
    void deviceLimitIsCheckedBeforeTheSecondFactor()
    {
        DevServerFixture fixture([](server::ServerConfig& config) { config.deviceLimit = 1; });
        const server::ProvisionedAccount amal =
            fixture.addAccount(QStringLiteral("amal@example.com"), [](server::NewAccount& options) {
                // Two codes, because the test opens two sessions and each code works once.
                options.backupCodes = 2;
                options.requireSecondFactor = true;
            });
        const QString email = QStringLiteral("amal@example.com");
        const LoginOutcome first = fixture.login(email, DevServerFixture::password());
        // With a second factor required, the login result is not ok but holds the ticket, and this
        // call is what registers the first device.
        const engine::ApiResult firstSession =
            secondFactor(fixture, first.result.ticket, QStringLiteral("backupCode"), amal.backupCodes.at(0));
        QVERIFY(firstSession.ok);

        // If the second factor were asked for first, the code here would be `two_factor_required`,
        // as it is in the next login, where replacement is allowed.
        QCOMPARE(fixture.login(email, DevServerFixture::password()).result.code, QStringLiteral("device_limit"));
        const LoginOutcome replacing = fixture.login(email, DevServerFixture::password(), std::nullopt, true);
        QCOMPARE(replacing.result.code, QStringLiteral("two_factor_required"));
        // The client's second step always says replaceDevice false: the ticket remembers the choice.
        const engine::ApiResult session =
            secondFactor(fixture, replacing.result.ticket, QStringLiteral("backupCode"), amal.backupCodes.at(1));
        QVERIFY2(session.ok, qPrintable(session.code));
        // The limit is 1, so completing the second sign-in must have ended the first session.
        QCOMPARE(await(fixture.api().vaultKey(firstSession.object().value(QStringLiteral("token")).toString())).code,
                 QStringLiteral("unauthorized"));
    }

    void totpSecondFactor()
    {
        DevServerFixture fixture;
        const server::ProvisionedAccount amal =
            fixture.addAccount(QStringLiteral("amal@example.com"), [](server::NewAccount& options) {
                options.requireSecondFactor = true;
                options.totpSecret = QByteArray("a twenty byte secret");
                options.backupCodes = 1;
            });
        const LoginOutcome login = fixture.login(amal.email, DevServerFixture::password());
        QCOMPARE(login.result.code, QStringLiteral("two_factor_required"));
        // The list is compared with its order. The email method appears without being configured,
        // while the other two come from the options set above.
        QCOMPARE(login.result.methods,
                 QStringList({QStringLiteral("totp"), QStringLiteral("backup"), QStringLiteral("email")}));
        QCOMPARE(login.result.ticket.size(), 43);

        const QString code = currentTotp(amal.totpSecret);
        // Adding half the range and wrapping gives a different six-digit code for any input:
        // 123456 becomes 623456, and 500007 becomes 7, which the padding turns into 000007.
        const QString wrongCode = QStringLiteral("%1").arg((code.toInt() + 500000) % 1000000, 6, 10, QLatin1Char('0'));
        const engine::ApiResult wrong = secondFactor(fixture, login.result.ticket, QStringLiteral("code"), wrongCode);
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.code, QStringLiteral("invalid_second_factor"));

        // The same ticket is used again after the wrong code, so one failed attempt does not spend
        // it.
        const engine::ApiResult session = secondFactor(fixture, login.result.ticket, QStringLiteral("code"), code);
        QVERIFY2(session.ok, qPrintable(session.code));
        QVERIFY(await(fixture.api().vaultKey(session.object().value(QStringLiteral("token")).toString())).ok);

        // A code once accepted cannot open another session.
        const LoginOutcome again = fixture.login(amal.email, DevServerFixture::password());
        // The ticket is new and the code is the one already accepted, so the refusal is about the
        // code and not the ticket.
        QCOMPARE(secondFactor(fixture, again.result.ticket, QStringLiteral("code"), code).code,
                 QStringLiteral("invalid_second_factor"));
    }

    void backupCodesWorkOnce()
    {
        DevServerFixture fixture;
        const server::ProvisionedAccount amal =
            fixture.addAccount(QStringLiteral("amal@example.com"), [](server::NewAccount& options) {
                options.requireSecondFactor = true;
                options.backupCodes = 1;
            });
        // Changes the code as a person might when typing: a space in front, capitals, and spaces
        // for hyphens, so "ab-cd" would go out as " AB CD". The server must still recognise it.
        const QString typed = QStringLiteral(" ") + amal.backupCodes.at(0).toUpper().replace(u'-', u' ');
        const LoginOutcome first = fixture.login(amal.email, DevServerFixture::password());
        QVERIFY(secondFactor(fixture, first.result.ticket, QStringLiteral("backupCode"), typed).ok);

        const LoginOutcome second = fixture.login(amal.email, DevServerFixture::password());
        // The single code is used up, so "backup" is no longer offered. The code is then sent in
        // its original spelling, which shows that it was spent although it had been typed
        // differently.
        QCOMPARE(second.result.methods, QStringList{QStringLiteral("email")});
        QCOMPARE(secondFactor(fixture, second.result.ticket, QStringLiteral("backupCode"), amal.backupCodes.at(0)).code,
                 QStringLiteral("invalid_second_factor"));
    }

    void emailCodeGoesToTheOutbox()
    {
        DevServerFixture fixture;
        const server::ProvisionedAccount amal =
            fixture.addAccount(QStringLiteral("amal@example.com"),
                               [](server::NewAccount& options) { options.requireSecondFactor = true; });
        const LoginOutcome login = fixture.login(amal.email, DevServerFixture::password());
        QCOMPARE(login.result.methods, QStringList{QStringLiteral("email")});
        // No code has been mailed yet, so any value must be refused. The ticket stays usable for
        // the request that follows.
        QCOMPARE(secondFactor(fixture, login.result.ticket, QStringLiteral("emailCode"), QStringLiteral("123456")).code,
                 QStringLiteral("invalid_second_factor"));

        // The mail must be requested before the outbox is read, since the login itself does not
        // stand in for that request. An empty result from the helper would fail the size check
        // below.
        QVERIFY(await(fixture.api().loginEmailCode(login.result.ticket)).ok);
        const QString code = lastMailedCode(fixture.dataDir(), amal.email);
        QCOMPARE(code.size(), 6);
        QVERIFY(secondFactor(fixture, login.result.ticket, QStringLiteral("emailCode"), code).ok);
        // The ticket is spent with the session it opened.
        QCOMPARE(await(fixture.api().loginEmailCode(login.result.ticket)).code, QStringLiteral("ticket_expired"));
    }

    void ticketsExpireAfterFiveMinutes()
    {
        DevServerFixture fixture;
        const server::ProvisionedAccount amal =
            fixture.addAccount(QStringLiteral("amal@example.com"), [](server::NewAccount& options) {
                options.requireSecondFactor = true;
                options.backupCodes = 1;
            });
        const LoginOutcome login = fixture.login(amal.email, DevServerFixture::password());
        // The backup code is correct and unused, so after these 300000 ms the ticket's age is the
        // one thing that can cause the refusal. Requesting a mail with the old ticket fails in the
        // same way.
        fixture.advanceClock(5 * 60 * 1000);
        const engine::ApiResult late =
            secondFactor(fixture, login.result.ticket, QStringLiteral("backupCode"), amal.backupCodes.at(0));
        QCOMPARE(late.status, 401);
        QCOMPARE(late.code, QStringLiteral("ticket_expired"));
        QCOMPARE(await(fixture.api().loginEmailCode(login.result.ticket)).code, QStringLiteral("ticket_expired"));
    }

    void logoutRevokesTheSession()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const LoginOutcome login = fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password());
        // A second session of the same account shows that logout ends one session and not the
        // account's others.
        const LoginOutcome other = fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password());
        QVERIFY(await(fixture.api().logout(login.token())).ok);
        QCOMPARE(await(fixture.api().items(login.token())).code, QStringLiteral("unauthorized"));
        // The token is already revoked, so a repeated logout is refused like any other request
        // made with it.
        QCOMPARE(await(fixture.api().logout(login.token())).status, 401);
        QVERIFY(await(fixture.api().items(other.token())).ok);
    }
};

QTEST_GUILESS_MAIN(TestDevServerSignIn)
#include "TestDevServerSignIn.moc"
