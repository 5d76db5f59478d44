/*
 * Drives the vault engine through sign-in, second factor, unlock, lock and sign-out against a
 * scripted server, an in-memory secure store, an in-memory offline copy and a clock the test sets
 * by hand. A test prepares the stores, brings the engine to a starting state through its Fixture,
 * queues server answers in the order the engine will ask for them, and runs the engine's coroutine
 * to its end. It then checks the returned error and status as well as what was left in the store,
 * in the offline copy and in the request list. Answers have to be queued before the operation that
 * uses them, and store contents meant for a restored session before the engine is started.
 * Fixtures are local to the tests, so no engine state passes from one test to the next.
 */
#include "crypto/PinCrypto.h"
#include "engine/ApiClient.h"
#include "engine/InMemorySecureStore.h"
#include "engine/Item.h"
#include "engine/VaultEngine.h"

#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/InMemoryOfflineCopy.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestAccount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;
using namespace Qt::StringLiterals;
using test::ScriptedServer;
using test::TestAccount;

namespace {

// A sign-in that the server answers with a second step by e-mail, ticket "t-1".
EngineResult signInToSecondFactor(Fixture& f, VaultEngine& vault)
{
    // The answers are used up in order: the first serves the prelogin request, the second refuses
    // the login itself with a 401 whose extra fields carry the ticket and the allowed methods.
    f.server.ok(account().preloginAnswer())
        .fail(401, QStringLiteral("two_factor_required"),
              {{QStringLiteral("ticket"), QStringLiteral("t-1")},
               {QStringLiteral("methods"), QJsonArray{QStringLiteral("email")}}});
    // Returns the result rather than checking it, so that a caller can assert the two-factor state
    // itself, as the status-change test does.
    return run(vault.signIn({account().email, account().password, kDeviceId, false}));
}

} // namespace

// QTest runs the private slots as tests; a slot named like another one plus "_data" supplies its
// rows, and the test body then runs once per row. Column names in addColumn must match the QFETCH
// variables by name and type, or the fetch fails at run time.
class TestVaultEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins down the whole successful path: the status, the exact order of requests, the login
    // body, and what is written to the secure store and the offline copy.
    void signsInWithoutSecondFactorAndOpensTheVault()
    {
        Fixture f;
        VaultEngine& vault = f.start();
        f.scriptSignIn();
        const EngineResult result = run(vault.signIn({account().email, account().password, kDeviceId, false}));

        // On failure this prints the engine's error key; with no error the key is absent and
        // becomes an empty string.
        QVERIFY2(!result.error, qPrintable(test::errorKeyOf(result.error).value_or(QString())));
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        QCOMPARE(result.status.itemCount, 1);
        // The idle deadline is counted from the current clock: 900000 ms is 15 minutes after
        // kStart.
        QCOMPARE(result.status.lockAt, kStart + 900000);
        QCOMPARE(result.status.deviceId, kDeviceId);
        // The comparison covers order and number, so an extra, missing or swapped request fails
        // here. It also makes index 1 below reliably the login request.
        QCOMPARE(f.paths(),
                 QStringList({QStringLiteral("POST /api/desktop/prelogin"), QStringLiteral("POST /api/desktop/login"),
                              QStringLiteral("GET /api/auth/vault-key"), QStringLiteral("GET /api/account/auto-save"),
                              QStringLiteral("GET /api/vault/items"), QStringLiteral("GET /api/desktop/shared"),
                              QStringLiteral("GET /api/vault/folders")}));
        // Only the auth hash leaves the machine, never the password.
        const QByteArray login = *f.server.requests().at(1).body;
        // Compares the body as text and not as parsed JSON, so field order, the absence of further
        // fields and the encoding of the dash in the device name are all fixed.
        QCOMPARE(
            QString::fromUtf8(login),
            QStringLiteral(u"{\"email\":\"%1\",\"authHash\":\"%2\",\"deviceId\":\"%3\",\"deviceName\":\"Tamrel \u2014 "
                           u"Linux\",\"replaceDevice\":false}")
                .arg(account().email, account().authHashBase64(), kDeviceId));
        // Kept apart from the exact comparison so that it still guards the password if the
        // expected body above is edited.
        QVERIFY(!login.contains(account().password.toUtf8()));
        // The stored session ties the token to the account's e-mail and the device id; a later
        // start restores the locked state from this record.
        QCOMPARE(f.store->session, StoredSession({test::sessionToken(), account().email, kDeviceId}));
        QVERIFY(f.cache->copy.has_value());
        QCOMPARE(f.cache->copy->items.size(), 1);
        QCOMPARE(f.cache->copy->vaultKey, account().vaultKeyRecord());
        QVERIFY(vault.autoSaveSettings().logins);
    }

    // The rows show which part of a refusal decides. Status 429 wins over its code, so 429 with
    // "invalid_pin" gives "rate_limited"; otherwise a known code is passed on, and an unknown one
    // such as "teapot" becomes the general "error".
    void signInFailuresKeepTheEngineSignedOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong credentials")
            << 401 << QStringLiteral("invalid_credentials") << QStringLiteral("invalid_credentials");
        QTest::newRow("device limit") << 403 << QStringLiteral("device_limit") << QStringLiteral("device_limit");
        QTest::newRow("rate limited whatever the code")
            << 429 << QStringLiteral("invalid_pin") << QStringLiteral("rate_limited");
        QTest::newRow("unknown code") << 400 << QStringLiteral("teapot") << QStringLiteral("error");
        // The test body offers only "sms" and "webauthn" here. With no method left that the engine
        // can use, it reports an error instead of entering a two-factor state nobody could
        // complete.
        QTest::newRow("two factor with no supported method")
            << 401 << QStringLiteral("two_factor_required") << QStringLiteral("error");
    }

    // The ticket and methods go along with each row's refusal, although only the two-factor row
    // has a use for them. This also shows that their presence alone does not start a second step.
    void signInFailuresKeepTheEngineSignedOut()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, error);
        Fixture f;
        VaultEngine& vault = f.start();
        f.server.ok(account().preloginAnswer())
            .fail(status, code,
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("sms"), QStringLiteral("webauthn")}}});
        const EngineResult result = run(vault.signIn({account().email, account().password, std::nullopt, false}));
        QCOMPARE(test::errorKeyOf(result.error), error);
        QCOMPARE(result.status.state, engine::SessionState::SignedOut);
        QVERIFY(!f.store->session);
    }

    // The connection drops on the first request of the new sign-in, so whatever is gone afterwards
    // was removed before any answer came. If the old session were dropped only after a successful
    // login, the session and copy checks would fail.
    void signInDiscardsTheOldSessionFirst()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        f.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        f.server.dropConnection();
        const EngineResult result = run(vault.signIn({account().email, account().password, kDeviceId, false}));
        QCOMPARE(result.error, engine::EngineError::Network);
        QCOMPARE(result.status.state, engine::SessionState::SignedOut);
        QVERIFY(!f.store->session);
        QVERIFY(!f.cache->copy);
        QVERIFY(f.store->pins.contains(kDeviceId)); // the PIN may serve as the next second factor
    }

    // Covers both halves of a login with a second step: the refusal that leads to the two-factor
    // state, then the code that turns the ticket into a session and opens the vault.
    void secondFactorCompletesTheLogin()
    {
        Fixture f;
        f.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        VaultEngine& vault = f.start();
        f.server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("email"), QStringLiteral("sms"),
                                                          QStringLiteral("totp"), QStringLiteral("pin")}}});
        EngineResult result = run(vault.signIn({account().email, account().password, kDeviceId, true}));
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::TwoFactor);
        QCOMPARE(result.status.email, account().email);
        // The device id was given to signIn, yet the status leaves it out as long as the second
        // step is pending.
        QCOMPARE(result.status.deviceId, std::nullopt);
        // The list is filtered and put in the engine's own order: the server sent email, sms,
        // totp, pin, and the status gives pin, totp, email, with sms dropped.
        QCOMPARE(result.status.methods,
                 QStringList({QStringLiteral("pin"), QStringLiteral("totp"), QStringLiteral("email")}));

        // The second step is answered with the session, after which one vault-key record is read
        // before the vault's contents. Unlocking, by contrast, is scripted with two such records.
        f.server.ok(sessionAnswer()).ok(account().vaultKeyRecord());
        f.scriptOpening();
        result = run(vault.secondFactor({QStringLiteral("123456"), std::nullopt, std::nullopt, std::nullopt, false}));
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        // Index 2 is the request after prelogin and login. Methods without a value are left out of
        // the body, and replaceDevice is false here although signIn was called with true, so the
        // second step sends its own choice.
        QCOMPARE(QString::fromUtf8(*f.server.requests().at(2).body),
                 QStringLiteral("{\"ticket\":\"t-1\",\"code\":\"123456\",\"replaceDevice\":false}"));
    }

    // The server allows "pin" in all rows, so the outcome depends on the client alone: a device id
    // must be given, and a PIN record must be stored under that same id.
    void pinIsOfferedOnlyWithARecordForTheDevice_data()
    {
        QTest::addColumn<bool>("giveDeviceId");
        QTest::addColumn<QString>("recordFor");
        QTest::addColumn<bool>("offered");
        QTest::newRow("record for this device") << true << kDeviceId << true;
        QTest::newRow("no device id given") << false << kDeviceId << false;
        QTest::newRow("record of another device")
            << true << QStringLiteral("00000000-0000-4000-8000-000000000001") << false;
    }

    void pinIsOfferedOnlyWithARecordForTheDevice()
    {
        QFETCH(bool, giveDeviceId);
        QFETCH(QString, recordFor);
        QFETCH(bool, offered);
        Fixture f;
        f.store->pins.insert(recordFor, pinBlobFor(recordFor));
        VaultEngine& vault = f.start();
        f.server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("pin"), QStringLiteral("totp")}}});
        // The explicit optional gives both branches of the conditional a common type; a plain
        // QString next to std::nullopt would not compile.
        const std::optional<QString> deviceId = giveDeviceId ? std::optional<QString>(kDeviceId) : std::nullopt;
        const EngineResult result = run(vault.signIn({account().email, account().password, deviceId, false}));
        // Only the presence of "pin" is tested. "totp" is offered too, so that sign-in reaches the
        // two-factor state even in the rows where the PIN is left out.
        QCOMPARE(result.status.methods.contains(QStringLiteral("pin")), offered);
    }

    // Follows one PIN record through a wrong attempt, a lock-out by the server and a further
    // attempt after the record is gone. The three steps build on each other and cannot be
    // reordered.
    void pinSecondFactorSendsTheProofAndHandlesLockOut()
    {
        Fixture f;
        const QByteArray salt(16, 'p');
        // The blob gets a salt the test knows, so that the test can derive the same proof as the
        // engine and compare the two.
        crypto::PinBlob blob = pinBlobFor(kDeviceId);
        blob.pinSalt = salt;
        f.store->pins.insert(kDeviceId, blob);
        VaultEngine& vault = f.start();
        f.server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("pin"), QStringLiteral("totp")}}});
        run(vault.signIn({account().email, account().password, kDeviceId, false}));

        // A wrong PIN with attempts left is no end: the count is handed on to the caller and the
        // two-factor state stays, so the same ticket can be used again.
        f.server.fail(401, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 3}});
        EngineResult result =
            run(vault.secondFactor({std::nullopt, std::nullopt, QStringLiteral("0420"), std::nullopt, false}));
        QCOMPARE(result.error, engine::EngineError::InvalidPin);
        QCOMPARE(result.attemptsLeft, 3);
        QCOMPARE(result.status.state, engine::SessionState::TwoFactor);
        // The proof takes two derivations, first a key from the PIN and the salt, then the
        // authentication value from that key. What is sent is this value in Base64 and not the
        // PIN.
        const QString expectedProof =
            crypto::bytesToBase64(crypto::pin::derivePinAuth(crypto::pin::derivePinKey(u"0420", salt)).view());
        QCOMPARE(ScriptedServer::bodyOf(f.server.lastRequest()).value(QStringLiteral("pinAuth")).toString(),
                 expectedProof);

        // When the server reports the PIN as locked, the engine deletes the local record and takes
        // "pin" out of the offered methods, while "totp" stays usable.
        f.server.fail(401, QStringLiteral("pin_locked"));
        result = run(vault.secondFactor({std::nullopt, std::nullopt, QStringLiteral("0420"), std::nullopt, false}));
        QCOMPARE(result.error, engine::EngineError::PinLocked);
        QCOMPARE(result.status.methods, QStringList({QStringLiteral("totp")}));
        QVERIFY(!f.store->pins.contains(kDeviceId));

        // Without a record the PIN answer goes nowhere.
        const qsizetype sent = f.server.requests().size();
        // The error is the same PinLocked as before, but now the engine decides it alone; the
        // unchanged request count proves that no round trip took place.
        result = run(vault.secondFactor({std::nullopt, std::nullopt, QStringLiteral("0420"), std::nullopt, false}));
        QCOMPARE(result.error, engine::EngineError::PinLocked);
        QCOMPARE(f.server.requests().size(), sent);
    }

    // Only a wrong code leaves the step open. An expired ticket or a suspended account ends it,
    // and the stored PIN record is deleted with it.
    void secondFactorFailures_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("pinKept");
        QTest::newRow("wrong code") << QStringLiteral("invalid_second_factor") << QStringLiteral("two-factor") << true;
        QTest::newRow("ticket expired") << QStringLiteral("ticket_expired") << QStringLiteral("signed-out") << false;
        QTest::newRow("suspended") << QStringLiteral("account_suspended") << QStringLiteral("signed-out") << false;
    }

    void secondFactorFailures()
    {
        QFETCH(QString, code);
        QFETCH(QString, state);
        QFETCH(bool, pinKept);
        Fixture f;
        f.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        VaultEngine& vault = f.start();
        f.server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("totp")}}});
        run(vault.signIn({account().email, account().password, kDeviceId, false}));
        // All rows use status 400, so the differing outcomes come from the code alone.
        f.server.fail(400, code);
        const EngineResult result = run(vault.secondFactor({QStringLiteral("000000"), {}, {}, {}, false}));
        // The codes in these rows keep their names as error keys, which lets one column serve as
        // both input and expectation.
        QCOMPARE(test::errorKeyOf(result.error), code);
        QCOMPARE(engine::toWord(result.status.state), state);
        QCOMPARE(f.store->pins.contains(kDeviceId), pinKept);
    }

    // The deadline itself already counts as expired: at kStart + 299999 the step is still open, at
    // kStart + 300000 it reads as signed out.
    void twoFactorExpiresAtExactlyFiveMinutes()
    {
        Fixture f;
        f.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        VaultEngine& vault = f.start();
        f.server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("email")}}});
        run(vault.signIn({account().email, account().password, kDeviceId, false}));
        f.clock = kStart + 300000 - 1;
        QCOMPARE(vault.status().state, engine::SessionState::TwoFactor);
        f.clock = kStart + 300000;
        QCOMPARE(vault.status().state, engine::SessionState::SignedOut);

        // Both calls have to fail from the clock alone. The count is taken before them so that a
        // request sent by either would show.
        const qsizetype sent = f.server.requests().size();
        EngineResult result = run(vault.secondFactor({QStringLiteral("1"), {}, {}, {}, false}));
        QCOMPARE(result.error, engine::EngineError::TicketExpired);
        result = run(vault.sendLoginEmailCode());
        QCOMPARE(result.error, engine::EngineError::TicketExpired);
        QCOMPARE(f.server.requests().size(), sent);
        // This differs from a "ticket_expired" answer by the server, which does delete the PIN
        // record.
        QVERIFY(f.store->pins.contains(kDeviceId)); // expiry deletes nothing
    }

    // A stored session is enough to start as locked, with the e-mail and the presence of a PIN
    // record already known. No idle deadline exists yet, since there is no open vault to lock.
    void restoresAStoredSessionAsLocked()
    {
        Fixture f;
        f.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        VaultEngine& vault = f.startLocked();
        const EngineStatus status = vault.status();
        QCOMPARE(status.state, engine::SessionState::Locked);
        QCOMPARE(status.email, account().email);
        QVERIFY(status.pin);
        QCOMPARE(status.lockAt, std::nullopt);

        Fixture unreadable;
        // Has to be set before the engine starts, because the failure under test happens while the
        // stored session is being restored.
        unreadable.store->failReads = true;
        // Swallowed into "signed-out", but logged once with what failed and why.
        QTest::ignoreMessage(QtWarningMsg, "restoring the stored session failed: the secure store is not available");
        // The warning must be announced before this start. QTest also fails the test if an
        // announced message does not appear, so this checks the logging as well as the state.
        QCOMPARE(unreadable.start().status().state, engine::SessionState::SignedOut);
    }

    // Only a 401 with code "unauthorized" ends the session. The other failures, including a 401
    // with another code, leave the vault locked so that the user can try again.
    void unlockOutcomes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("state");
        QTest::newRow("wrong password") << QStringLiteral("wrong password") << QStringLiteral("wrong_password")
                                        << QStringLiteral("locked");
        QTest::newRow("revoked session") << QStringLiteral("401 unauthorized") << QStringLiteral("signed_out")
                                         << QStringLiteral("signed-out");
        QTest::newRow("other 401 keeps the session")
            << QStringLiteral("401 other") << QStringLiteral("error") << QStringLiteral("locked");
        QTest::newRow("rate limited") << QStringLiteral("429") << QStringLiteral("rate_limited")
                                      << QStringLiteral("locked");
        QTest::newRow("malformed record")
            << QStringLiteral("bad record") << QStringLiteral("error") << QStringLiteral("locked");
        QTest::newRow("items unreachable, no copy")
            << QStringLiteral("items offline") << QStringLiteral("network") << QStringLiteral("locked");
        QTest::newRow("vault not set up")
            << QStringLiteral("items setup") << QStringLiteral("vault_setup_required") << QStringLiteral("locked");
    }

    // The script column selects which answers are queued; names without a branch of their own,
    // "items offline" and "items setup", share the last one.
    void unlockOutcomes()
    {
        QFETCH(QString, script);
        QFETCH(QString, error);
        QFETCH(QString, state);
        Fixture f;
        f.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        VaultEngine& vault = f.startLocked();
        QString password = account().password;
        if (script == QStringLiteral("wrong password")) {
            password = QStringLiteral("not the password");
            // Both vault-key records are intact here, so the refusal can only come from the
            // password.
            f.server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        } else if (script == QStringLiteral("401 unauthorized")) {
            f.server.fail(401, QStringLiteral("unauthorized"));
        } else if (script == QStringLiteral("401 other")) {
            f.server.fail(401, QStringLiteral("token_expired"));
        } else if (script == QStringLiteral("429")) {
            f.server.fail(429, QStringLiteral("slow_down"));
        } else if (script == QStringLiteral("bad record")) {
            // This record carries a single field, so it cannot serve as a vault key. That is
            // reported as a general error and not as a wrong password.
            f.server.ok(QJsonObject{{QStringLiteral("wrapIv"), QStringLiteral("QQ==")}});
        } else {
            // Lets the unlock get past both key records and the auto-save settings, so that the
            // item list is the first thing to fail. With no offline copy in this fixture, a
            // dropped connection there leaves nothing to open.
            f.server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord()).ok(autoSaveAnswer());
            if (script == QStringLiteral("items offline"))
                f.server.dropConnection();
            else
                f.server.fail(403, QStringLiteral("vault_setup_required"));
        }
        const EngineResult result = run(vault.unlock(password));
        QCOMPARE(test::errorKeyOf(result.error), error);
        QCOMPARE(engine::toWord(result.status.state), state);
        // A revoked session takes the stored session and all PIN records with it and leaves a
        // notice for the user. In the remaining rows the session must survive.
        if (error == QStringLiteral("signed_out")) {
            QCOMPARE(result.status.notice, engine::StatusNotice::SignedOut);
            QVERIFY(!f.store->session);
            QVERIFY(f.store->pins.isEmpty());
        } else {
            QVERIFY(f.store->session.has_value());
        }
    }

    // Unlocking without a server has to check the password against the copy, report a wrong one as
    // such, and refuse a copy that belongs to someone else.
    void unlocksFromTheOfflineCopyWhenTheServerIsUnreachable()
    {
        // A real online sign-in writes the copy, so the test reads what the engine itself saves
        // and not a hand-made record.
        Fixture online;
        online.startUnlocked();
        const OfflineCopy copy = *online.cache->copy;

        Fixture f;
        f.cache->copy = copy;
        VaultEngine& vault = f.startLocked();
        // One dropped connection is queued per unlock: it hits the first request, and the engine
        // then turns to the copy. The second attempt below needs its own.
        f.server.dropConnection();
        EngineResult result = run(vault.unlock(QStringLiteral("not the password")));
        // The copy holds enough to tell a wrong password from a missing connection, so the error
        // is WrongPassword and not Network.
        QCOMPARE(result.error, engine::EngineError::WrongPassword);
        QCOMPARE(result.status.state, engine::SessionState::Locked);

        f.server.dropConnection();
        result = run(vault.unlock(account().password));
        QVERIFY2(!result.error, qPrintable(test::errorKeyOf(result.error).value_or(QString())));
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        QVERIFY(result.status.offline);
        QCOMPARE(result.status.itemCount, 1);

        // A copy of another account (even one differing only in letter case) is no copy.
        Fixture other;
        OfflineCopy foreign = copy;
        // The address is compared exactly, so the upper-case form already counts as another
        // account.
        foreign.email = account().email.toUpper();
        other.cache->copy = foreign;
        VaultEngine& otherVault = other.startLocked();
        other.server.dropConnection();
        result = run(otherVault.unlock(account().password));
        // The password is right, but without a usable copy the unlock can only report the
        // connection failure that came first.
        QCOMPARE(result.error, engine::EngineError::Network);
        QCOMPARE(result.status.state, engine::SessionState::Locked);
    }

    // The copy's item records are read only once the password proved right: damaged items do not hide a
    // wrong password, and a right one still finds the copy unusable. Only the key part is loaded before the
    // check; the whole copy after it, and only when it is still under the vault-key record that was checked.
    void copyItemsAreReadAfterThePassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("items"); // the item records' text as read from the copy
        QTest::addColumn<bool>("replaced"); // another vault-key record written between the two loads
        QTest::addColumn<QString>("error"); // empty: unlocked offline
        QTest::addColumn<int>("wholeLoads");
        // This is the server's own item array written as compact JSON, so the good rows hold
        // records that decrypt under the test account.
        const QString good = QString::fromUtf8(
            QJsonDocument(itemsAnswer().value(QStringLiteral("items")).toArray()).toJson(QJsonDocument::Compact));
        // Valid JSON whose record is not a valid item, as its id is a number. The row with "[{]}"
        // covers text that does not even parse.
        const QString damaged = QStringLiteral("[{\"id\":1}]");
        // Zero whole loads proves that the items were not read at all: the password fails on the
        // key part. With the right password the count is 1, and damaged items then end in
        // "network", as if there were no copy.
        QTest::newRow("wrong password, damaged items")
            << "not the password" << damaged << false << "wrong_password" << 0;
        QTest::newRow("wrong password, good items") << "not the password" << good << false << "wrong_password" << 0;
        QTest::newRow("right password, damaged items") << account().password << damaged << false << "network" << 1;
        QTest::newRow("right password, items not JSON") << account().password << "[{]}" << false << "network" << 1;
        QTest::newRow("right password, good items") << account().password << good << false << "" << 1;
        // Items and password are both good here. What makes the copy unusable is that its
        // vault-key record is no longer the one the password was checked against.
        QTest::newRow("right password, copy replaced meanwhile")
            << account().password << good << true << "network" << 1;
    }

    void copyItemsAreReadAfterThePassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, items);
        QFETCH(bool, replaced);
        QFETCH(QString, error);
        QFETCH(int, wholeLoads);
        Fixture f;
        // The last member holds the item records as raw text, which lets a row supply text that is
        // not valid JSON.
        f.cache->copy = OfflineCopy{kDeviceId,        account().email, 7, account().vaultKeyRecord(), {},
                                    QJsonValue::Null, items.toUtf8()};
        // Prepares a second copy that takes the place of the first between the two loads. It
        // differs in one field of the vault-key record, which must be enough for the engine to
        // refuse it.
        if (replaced) {
            OfflineCopy replacement = *f.cache->copy;
            replacement.vaultKey.insert(QStringLiteral("wrapIv"), QStringLiteral("AAAAAAAAAAAAAAAA"));
            f.cache->replacementAfterKeyPart = replacement;
        }
        VaultEngine& vault = f.startLocked();
        f.server.dropConnection();
        const EngineResult result = run(vault.unlock(password));
        QCOMPARE(test::errorKeyOf(result.error).value_or(QString()), error);
        // An empty expected error stands for a successful offline unlock, so the offline flag must
        // be set in exactly those rows.
        QCOMPARE(result.status.offline, error.isEmpty());
        QCOMPARE(f.cache->wholeLoads, wholeLoads);
        if (error.isEmpty())
            QCOMPARE(result.status.itemCount, 1);
    }

    // The same vault always gives the same copy, whatever order the hash table keeps: by item id.
    void copyListsItemsByTheirIds()
    {
        // The ids are deliberately out of order: f0, 0a, 7c, 0b must be saved as 0a, 0b, 7c, f0.
        // Keeping the server's order would therefore fail.
        const QStringList ids{QStringLiteral("f0000000-0000-4000-8000-000000000000"),
                              QStringLiteral("0a000000-0000-4000-8000-000000000000"),
                              QStringLiteral("7c000000-0000-4000-8000-000000000000"),
                              QStringLiteral("0b000000-0000-4000-8000-000000000000")};
        QJsonArray items;
        for (const QString& id : ids)
            items.append(account().serverItem(id, {{QStringLiteral("name"), id.left(2)}}));
        Fixture f;
        f.startUnlocked({{QStringLiteral("items"), items}, {QStringLiteral("revision"), 4}});
        QStringList saved;
        // std::as_const keeps the range loop from detaching Qt's implicitly shared array, which
        // would copy it needlessly.
        for (const QJsonValue& record : std::as_const(f.cache->copy->items))
            saved.append(record.toObject().value(QStringLiteral("id")).toString());
        QStringList sorted = ids;
        sorted.sort();
        QCOMPARE(saved, sorted);
    }

    // Here the server still answers the key and settings requests and fails only at the item list.
    // The engine must be able to switch to the copy this late, not just when the first request
    // fails.
    void itemListOutageFallsBackToTheCopy()
    {
        Fixture online;
        online.startUnlocked();
        Fixture f;
        f.cache->copy = online.cache->copy;
        VaultEngine& vault = f.startLocked();
        f.server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord()).ok(autoSaveAnswer()).dropConnection();
        const EngineResult result = run(vault.unlock(account().password));
        QVERIFY(!result.error);
        QVERIFY(result.status.offline);
        QCOMPARE(f.cache->saves, 0); // an offline state is never written back
    }

    // The index counts the answers of an unlock from zero: two key records, the auto-save settings
    // at 2, then the item list at 3.
    void lockDuringAnAwaitedAnswerWins_data()
    {
        QTest::addColumn<int>("answerIndex"); // which answer of the unlock the lock interrupts
        QTest::newRow("first vault-key record") << 0;
        QTest::newRow("second vault-key record") << 1;
        QTest::newRow("item list") << 3;
    }

    // A lock that arrives while the unlock waits must not be undone when the unlock goes on.
    // Whatever was fetched by then has to be dropped.
    void lockDuringAnAwaitedAnswerWins()
    {
        QFETCH(int, answerIndex);
        Fixture f;
        VaultEngine& vault = f.startLocked();
        auto lockNow = [&vault] {
            vault.lock();
        };
        // Starts as empty functions, of which one is replaced, so that a single queue of answers
        // serves all rows.
        QList<std::function<void()>> hooks(5);
        hooks[answerIndex] = lockNow;
        f.server.ok(account().vaultKeyRecord(), hooks[0])
            .ok(account().vaultKeyRecord(), hooks[1])
            .ok(autoSaveAnswer(), hooks[2])
            .ok(itemsAnswer(), hooks[3]);
        const EngineResult result = run(vault.unlock(account().password));
        // Being overtaken by a lock is not a failure: the unlock reports no error and simply
        // returns the locked status.
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::Locked);
    }

    // The step is ended by lock() and not by signOut(). In the two-factor state there is no
    // session to fall back to, so the lock leads to signed out and not to locked.
    void signOutDuringSecondFactorLeavesNothingBehind()
    {
        Fixture f;
        VaultEngine& vault = f.start();
        f.server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("totp")}}});
        run(vault.signIn({account().email, account().password, kDeviceId, false}));
        // The answer arrives after a lock ended the two-factor state: it must change nothing.
        f.server.ok(sessionAnswer(), [&vault] { vault.lock(); });
        // The server's answer contains a valid session, but it belongs to a step that has ended.
        // Storing it would leave the user signed in after the lock.
        const EngineResult result = run(vault.secondFactor({QStringLiteral("123456"), {}, {}, {}, false}));
        QVERIFY(!result.error);
        QCOMPARE(result.status.state, engine::SessionState::SignedOut);
        QVERIFY(!f.store->session);
    }

    // Only one operation may run at a time. The second call is turned away with Busy and the
    // current status, and it must not disturb the first, which still completes.
    void busyGuardAdmitsOneOperation()
    {
        Fixture f;
        VaultEngine& vault = f.startLocked();
        f.server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        f.scriptOpening();
        // The first unlock is suspended in key derivation when the second arrives.
        QCoro::Task<EngineResult> first = vault.unlock(account().password);
        const EngineResult second = run(vault.unlock(account().password));
        QCOMPARE(second.error, engine::EngineError::Busy);
        QCOMPARE(second.status.state, engine::SessionState::Locked);
        // The task cannot be copied, so it is moved into run(), which waits for the unlock that
        // was begun above.
        QCOMPARE(run(std::move(first)).status.state, engine::SessionState::Unlocked);
    }

    // Key derivation has to leave the event loop free, or the user interface would freeze during
    // an unlock.
    void eventLoopRunsDuringKeyDerivation()
    {
        // The default derivation parameters make the work long enough for a 1 ms timer to fire
        // meanwhile.
        const TestAccount costly(crypto::KdfParams::defaults());
        Fixture f;
        // The session is written by hand because it must name this account's e-mail and not that
        // of the shared test account.
        f.store->session = StoredSession{test::sessionToken(), costly.email, kDeviceId};
        VaultEngine& vault = f.start();
        f.server.ok(costly.vaultKeyRecord()).ok(costly.vaultKeyRecord()).ok(autoSaveAnswer());
        // The item list is empty because this account has a vault key of its own; the unlock can
        // succeed without any records for it.
        f.server.ok(QJsonObject{{QStringLiteral("items"), QJsonArray()}, {QStringLiteral("revision"), 0}})
            .ok(sharedAnswer())
            .ok(foldersAnswer());
        // Declared before the timer, whose lambda holds a reference to it, so it is destroyed
        // after the timer.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(1);
        const EngineResult result = run(vault.unlock(costly.password));
        QCOMPARE(result.status.state, engine::SessionState::Unlocked);
        // A derivation on the event loop itself would finish without a single tick.
        QVERIFY(ticks > 0);
    }

    // Each way the state changes is told once, with the status that a read gives afterwards.
    void statusChangedTellsEachStateChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("state");
        QTest::newRow("lock") << u"lock"_s << u"locked"_s;
        QTest::newRow("unlock") << u"unlock"_s << u"unlocked"_s;
        QTest::newRow("sign-out") << u"sign-out"_s << u"signed-out"_s;
        QTest::newRow("revoked session") << u"revoked"_s << u"signed-out"_s;
        QTest::newRow("idle deadline, on the engine's own timer") << u"idle"_s << u"locked"_s;
        QTest::newRow("two-factor deadline") << u"two-factor"_s << u"signed-out"_s;
    }

    void statusChangedTellsEachStateChange()
    {
        QFETCH(QString, change);
        QFETCH(QString, state);
        Fixture f;
        // Short enough to wait for in real time; the idle row relies on the engine's own timer to
        // fire.
        f.idleMs = 20;
        // A pointer, since the starting state depends on the row and a reference could not be
        // bound later.
        VaultEngine* vault = nullptr;
        if (change == u"unlock"_s) {
            vault = &f.startLocked();
        } else if (change == u"two-factor"_s) {
            vault = &f.start();
            QCOMPARE(signInToSecondFactor(f, *vault).status.state, engine::SessionState::TwoFactor);
        } else {
            vault = &f.startUnlocked();
        }
        // Created only after the starting state is reached, so that signals from signing in or
        // unlocking are not counted.
        QSignalSpy changes(vault, &VaultEngine::statusChanged);

        if (change == u"lock"_s) {
            vault->lock();
        } else if (change == u"unlock"_s) {
            f.server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
            f.scriptOpening();
            run(vault->unlock(account().password));
        } else if (change == u"sign-out"_s) {
            f.server.ok(QJsonObject());
            run(vault->signOut());
        } else if (change == u"revoked"_s) {
            f.server.fail(401, QStringLiteral("unauthorized"));
            bool saveReturned = false;
            // Looks at the moment of the signal. The lambda runs inside the emission, so the flag
            // shows whether the change was told before the save came back to its caller.
            QObject::connect(vault, &VaultEngine::statusChanged, vault, [&saveReturned](const EngineStatus& told) {
                // Told while the save is still on its way back, not when it has returned.
                QVERIFY(!saveReturned);
                QCOMPARE(told.notice, engine::StatusNotice::SignedOut);
            });
            // The notice must come from an ordinary operation that meets a revoked session, not
            // just from an unlock. Saving an item stands for such an operation.
            QCoro::Task<ItemWriteResult> saving =
                vault->saveItem(kItemId, Item::fromRecord(QJsonObject{{u"name"_s, u"Bank"_s}}), 1);
            const ItemWriteResult result = QCoro::waitFor(std::move(saving));
            saveReturned = true;
            QCOMPARE(result.error, engine::EngineError::SignedOut);
        } else if (change == u"idle"_s) {
            // Two clocks are involved: the engine's timer runs in real time, but the deadline is
            // judged by the fixture's clock. That clock is moved by the full 20 ms first, so that
            // the vault counts as idle when the timer fires.
            f.clock += f.idleMs;
            QVERIFY(changes.wait());
        } else if (change == u"two-factor"_s) {
            // Moves the clock to the exact end of the five minutes and calls the check directly,
            // so this row does not wait for a timer.
            f.clock = kStart + 300000;
            vault->idleCheck(f.clock);
        }

        // Exactly one signal: none would leave a listener with an outdated state, and a second
        // would announce the same change again.
        QCOMPARE(changes.size(), 1);
        // Takes the first argument of the first signal, which carries the whole status. A listener
        // therefore need not read it again, and the comparison below confirms that a read gives
        // the same.
        const auto told = changes.at(0).at(0).value<EngineStatus>();
        QCOMPARE(engine::toWord(told.state), state);
        QCOMPARE(told, vault->status());
    }

    // Reading the status changes nothing: a two-factor step past its deadline reads as signed out, and only
    // the idle check ends it, telling it then.
    void statusIsAReadWithoutEffect()
    {
        Fixture f;
        VaultEngine& vault = f.start();
        signInToSecondFactor(f, vault);
        QSignalSpy changes(&vault, &VaultEngine::statusChanged);
        f.clock = kStart + 300000;
        QCOMPARE(vault.status().state, engine::SessionState::SignedOut);
        // Inspects the engine's inner state next to the status: the read says signed out while the
        // two-factor state is still held.
        QVERIFY(std::holds_alternative<std::shared_ptr<engine::TwoFactorState>>(vault.state()));
        QVERIFY(changes.isEmpty());
        vault.idleCheck(f.clock);
        QVERIFY(std::holds_alternative<engine::SignedOutState>(vault.state()));
        QCOMPARE(changes.size(), 1);
    }

    // The idle deadline includes its own moment: one millisecond earlier the vault is still open,
    // at lockAt it locks.
    void idleDeadlineLocksAtExactlyLockAt()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        const qint64 lockAt = *vault.status().lockAt;
        QCOMPARE(vault.idleCheck(lockAt - 1).state, engine::SessionState::Unlocked);
        f.clock += 1000;
        // Touching counts afresh from the current time. With the clock 1000 ms further on, the
        // deadline becomes kStart + 901000.
        QCOMPARE(*vault.touch().lockAt, f.clock + 900000);
        QCOMPARE(vault.idleCheck(f.clock + 900000).state, engine::SessionState::Locked);
        // Touching a locked vault does not start the timer again.
        QCOMPARE(vault.touch().lockAt, std::nullopt);
        QCOMPARE(vault.status().state, engine::SessionState::Locked);
    }

    // Locking drops the opened vault, so the item count disappears, but keeps the stored session
    // and the offline copy that the next unlock depends on.
    void lockKeepsTheSessionAndDropsTheVault()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        const quint64 before = vault.generation();
        const EngineStatus status = vault.lock();
        QCOMPARE(status.state, engine::SessionState::Locked);
        QCOMPARE(status.itemCount, std::nullopt);
        // Only growth is required, not a particular step.
        QVERIFY(vault.generation() > before);
        QVERIFY(f.store->session.has_value());
        QVERIFY(f.cache->copy.has_value());
    }

    // The server is asked to end the session, but the local clean-up does not depend on its
    // answer. The PIN record stays with the fixture's usual store.
    void signOutClearsLocallyEvenWithoutAConnection()
    {
        Fixture f;
        f.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        VaultEngine& vault = f.startUnlocked();
        f.server.dropConnection();
        const EngineStatus status = run(vault.signOut());
        QCOMPARE(status.state, engine::SessionState::SignedOut);
        // A sign-out the user asked for carries no notice, unlike a session revoked by the server.
        QCOMPARE(status.notice, std::nullopt);
        QVERIFY(!f.store->session);
        QVERIFY(!f.cache->copy);
        QVERIFY(f.store->pins.contains(kDeviceId));
        QCOMPARE(f.paths(), QStringList({QStringLiteral("POST /api/desktop/logout")}));

        // The store of a page outside the host cannot keep the PIN alone.
        Fixture plain(std::make_shared<InMemorySecureStore>());
        plain.store->pins.insert(kDeviceId, pinBlobFor(kDeviceId));
        VaultEngine& plainVault = plain.startLocked();
        plain.server.ok(QJsonObject());
        run(plainVault.signOut());
        // With this store the sign-out removes the PIN record too, even though the server was
        // reachable.
        QVERIFY(plain.store->pins.isEmpty());
    }

    // Before the second step is completed there is no session on the server to end, so signing out
    // is purely local.
    void signOutInTwoFactorAsksNoServer()
    {
        Fixture f;
        VaultEngine& vault = f.start();
        f.server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("totp")}}});
        run(vault.signIn({account().email, account().password, kDeviceId, false}));
        // Removes the prelogin and login requests, so that the list checked below can hold only
        // what signOut sends.
        f.server.clearRequests();
        QCOMPARE(run(vault.signOut()).state, engine::SessionState::SignedOut);
        QVERIFY(f.server.requests().isEmpty());
    }
};

// Creates a QCoreApplication without any GUI, which provides the event loop the timers and
// coroutines need. The moc file has to be included below because the Q_OBJECT class is defined in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestVaultEngine)
#include "TestVaultEngine.moc"
