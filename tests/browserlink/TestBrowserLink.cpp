// The application's browser link: the calls over a real engine (on a scripted server), the pairings in the
// real Secret Service of the test session, and the socket with its peer check.

#include "browserlink/BrowserCalls.h"
#include "browserlink/BrowserLinkServer.h"
#include "browserlink/BrowserLinkUi.h"
#include "browserlink/EnginePort.h"
#include "browserlink/PairingStore.h"
#include "crypto/Encoding.h"
#include "tests/browserlink/BrowserLinkClient.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/HostFixture.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tamrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// The window's part, answered as the test says.
class ScriptedWindow : public browserlink::BrowserLinkUi
{
public:
    // The person's decision on a pairing, read when the window is asked, so a test that wants a
    // refusal sets it before it sends the call.
    bool confirms = true;
    QStringList asked; // "browser code"
    int shown = 0;
    QStringList opened;

    // The arguments come by value because this is a coroutine: its frame then holds its own
    // strings and does not depend on the caller's.
    QCoro::Task<bool> confirmPairing(QString browser, QString code) override
    {
        // Noted before the answer is given, so a refused question counts as well: the "refused"
        // row below expects one entry here.
        asked.append(browser + u' ' + code);
        co_return confirms;
    }
    void showWindow() override { ++shown; }
    void openItem(QString id) override { opened.append(id); }
};

// How far Link brings the engine before the server starts. TwoFactor is a sign-in that stopped at
// the server's demand for a second factor, so there the password alone was not enough.
enum class Start { SignedOut, TwoFactor, Locked, Unlocked };

// One login of the bank's site.
QJsonObject bankItems()
{
    const QJsonObject login{{u"category"_s, u"login"_s},
                            {u"name"_s, u"Bank"_s},
                            {u"username"_s, u"amal"_s},
                            {u"password"_s, u"vault secret"_s},
                            {u"url"_s, u"bank.example"_s}};
    return {{u"items"_s, QJsonArray{test::account().serverItem(test::kItemId, login)}}, {u"revision"_s, 7}};
}

// The link as the application puts it together, over an engine in the state asked for.
struct Link
{
    // Brings up the engine, then port, calls and server, each built on the one before. A
    // constructor cannot return a failure, so a server that does not listen ends the whole test
    // program. `user` is the user id the server accepts: the default is this process's own, and
    // any other turns the test's own connections into foreign ones.
    explicit Link(test::HostFixture& host, Start start = Start::Unlocked, uid_t user = ::geteuid())
        : pairings(host.bridge)
    {
        switch (start) {
        case Start::SignedOut:
            engine.start();
            break;
        case Start::TwoFactor: {
            engine::VaultEngine& vault = engine.start();
            // The scripted answers must be queued before signIn runs. They are used in order: the
            // prelogin succeeds, then the sign-in is turned down with 401 and leaves the engine
            // waiting for the second factor.
            engine.server.ok(test::account().preloginAnswer())
                .fail(401, u"two_factor_required"_s, {{u"ticket"_s, u"t-1"_s}, {u"methods"_s, QJsonArray{u"totp"_s}}});
            test::run(vault.signIn({test::account().email, test::account().password, test::kDeviceId, true}));
            break;
        }
        case Start::Locked:
            engine.startLocked();
            break;
        case Start::Unlocked:
            engine.startUnlocked(bankItems());
            break;
        }
        // Made after the switch, because it takes the engine that the chosen start has set up.
        port = std::make_unique<browserlink::EnginePort>(*engine.engine);
        // The clock stands still at kStart, which lets a test compare a pairing's creation time
        // exactly.
        calls = std::make_unique<browserlink::BrowserCalls>(*port, pairings, window, [] { return test::kStart; });
        server = std::make_unique<browserlink::BrowserLinkServer>(*calls, *port, user);
        const std::optional<QString> error = server->start(runtime.path());
        if (error)
            qFatal("cannot listen: %s", qPrintable(*error));
    }

    // A pairing made through the "pair" call, as {"id", "key"}.
    QJsonObject pair()
    {
        // The connection serves this one call. A pairing therefore has to hold beyond the
        // connection that made it: ask() opens a new one and sends the pairing along.
        test::BrowserLinkClient client(server->socketPath());
        client.send({{u"id"_s, 1},
                     {u"call"_s, u"pair"_s},
                     {u"args"_s, QJsonObject{{u"browser"_s, u"Firefox"_s}, {u"code"_s, u"123456"_s}}}});
        const std::optional<QJsonObject> answer = client.answer();
        // No answer, or one without a result, gives an empty object, which callers can test with
        // isEmpty().
        return answer ? answer->value(u"result"_s).toObject() : QJsonObject{};
    }

    // Sends one call on a connection of its own and waits for the answer. With `pairing` left
    // undefined the message has no "pairing" member at all, which is how an unpaired browser's
    // call is made here.
    std::optional<QJsonObject> ask(const QString& call, const QJsonObject& args = {},
                                   const QJsonValue& pairing = QJsonValue::Undefined)
    {
        test::BrowserLinkClient client(server->socketPath());
        QJsonObject message{{u"id"_s, 5}, {u"call"_s, call}, {u"args"_s, args}};
        if (!pairing.isUndefined())
            message.insert(u"pairing"_s, pairing);
        client.send(message);
        return client.answer();
    }

    // The order of these members matters. They are destroyed from the bottom up, so the server
    // goes before the calls and the port it refers to, those before the pairings, window and
    // engine, and the folder with the socket last.
    QTemporaryDir runtime;
    test::Fixture engine;
    browserlink::PairingStore pairings;
    ScriptedWindow window;
    std::unique_ptr<browserlink::EnginePort> port;
    std::unique_ptr<browserlink::BrowserCalls> calls;
    std::unique_ptr<browserlink::BrowserLinkServer> server;
};

// Folds the three outcomes into one string, so that a single comparison covers them and a failure
// prints which one came. The brackets keep "(ok)" and "(no answer)" apart from the error codes.
QString errorOf(const std::optional<QJsonObject>& answer)
{
    if (!answer)
        return u"(no answer)"_s;
    return answer->value(u"ok"_s).toBool() ? u"(ok)"_s : answer->value(u"error"_s).toString();
}

} // namespace

// All tests share one host and with it one stored entry, "browsers", so init() has to empty that
// entry before each test and each data row.
class TestBrowserLink : public QObject
{
    Q_OBJECT

    test::HostFixture m_host{u"browserlink"_s};

    // Reads the entry past PairingStore, as the raw value. The tests tell two kinds of empty apart
    // with it: null when nothing was ever written, and the string "[]" once the last pairing is
    // revoked.
    QJsonValue storedEntry()
    {
        return QCoro::waitFor(m_host.bridge.call(u"store_get"_s, {{u"key"_s, u"browsers"_s}})).value;
    }

private Q_SLOTS:
    // The delete has to succeed when there is no entry too, as on a first run. If it fails, Qt
    // Test skips the test function, which would otherwise start with leftover pairings.
    void init() { QVERIFY(QCoro::waitFor(m_host.bridge.call(u"store_delete"_s, {{u"key"_s, u"browsers"_s}})).ok); }
    // Removes what the last test stored, so that no pairing stays behind in the session's secrets.
    void cleanupTestCase() { init(); }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QJsonValue>("id");
        // Puts a correct frame around the text, so that in these rows the contents alone are at
        // fault.
        const auto frame = [](const QByteArray& json) {
            return *browserlink::encodeFrame(json);
        };
        QTest::newRow("bad json") << frame("{\"id\":1,") << u"bad_request"_s << QJsonValue(QJsonValue::Null);
        QTest::newRow("not an object") << frame("[1]") << u"bad_request"_s << QJsonValue(QJsonValue::Null);
        // This one is a readable object, so its id can be sent back with the error. In the other
        // rows no id can be read and the answer carries null.
        QTest::newRow("no call") << frame("{\"id\":3}") << u"bad_request"_s << QJsonValue(3);
        // A length with no body behind it, so the refusal has to come from the length alone. Read
        // with the low byte first, 01 00 10 00 is 0x00100001, or 1,048,577: one more than 1 MiB.
        // The explicit size 4 is needed because the bytes include zeros, which would end a plain C
        // string.
        QTest::newRow("oversized") << QByteArray("\x01\x00\x10\x00", 4) << u"too_large"_s
                                   << QJsonValue(QJsonValue::Null);
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(QJsonValue, id);
        Link link(m_host, Start::Locked);
        test::BrowserLinkClient client(link.server->socketPath());
        QVERIFY(client.connected());
        client.sendBytes(bytes);
        const std::optional<QJsonObject> answer = client.answer();
        // Compared first on purpose: without an answer this yields "(no answer)", fails and leaves
        // the function before the next line dereferences it.
        QCOMPARE(errorOf(answer), error);
        QCOMPARE(answer->value(u"id"_s), id);
        // The error is the last thing on the connection. After a frame it cannot read, the server
        // hangs up instead of reading on.
        QVERIFY(client.closes());
    }

    // Every call that reaches the vault answers only the state while it is not open; the three that do not
    // need it answer as usual.
    void answersTheStateUntilUnlocked_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("state");
        QTest::newRow("signed out") << int(Start::SignedOut) << u"signed-out"_s;
        QTest::newRow("two factor") << int(Start::TwoFactor) << u"two-factor"_s;
        QTest::newRow("locked") << int(Start::Locked) << u"locked"_s;
    }
    void answersTheStateUntilUnlocked()
    {
        QFETCH(int, start);
        QFETCH(QString, state);
        Link link(m_host, Start(start));
        const QJsonObject pairing = link.pair();
        // Pairing has to work while the vault is closed. With an empty pairing the calls below
        // would show nothing about the state.
        QVERIFY(!pairing.isEmpty());

        const std::optional<QJsonObject> status = link.ask(u"status"_s, {}, pairing);
        QCOMPARE(status->value(u"result"_s).toObject(), (QJsonObject{{u"state"_s, state}, {u"paired"_s, true}}));
        // Sent without the pairing, so "show" needs neither an open vault nor a paired browser.
        QCOMPARE(errorOf(link.ask(u"show"_s)), u"(ok)"_s);
        QCOMPARE(link.window.shown, 1);
        // The same arguments go to every call, and "fill" and "openItem" get no item id. They
        // still answer the state, so the state comes ahead of any complaint about arguments.
        for (const QString& call : {u"matches"_s, u"fill"_s, u"list"_s, u"generate"_s, u"openItem"_s})
            QCOMPARE(errorOf(link.ask(call, {{u"url"_s, u"https://a.example"_s}}, pairing)), state);
        QVERIFY(link.window.opened.isEmpty());
    }

    void checksThePairingBeforeTheCall_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("pairing"); // "valid", "none", "wrong key", "unknown id", "short key"
        QTest::addColumn<QString>("error");
        QTest::newRow("paired") << u"list"_s << u"valid"_s << u"(ok)"_s;
        QTest::newRow("no pairing") << u"list"_s << u"none"_s << u"unpaired"_s;
        QTest::newRow("wrong key") << u"list"_s << u"wrong key"_s << u"unpaired"_s;
        QTest::newRow("unknown id") << u"list"_s << u"unknown id"_s << u"unpaired"_s;
        QTest::newRow("key not Base64") << u"list"_s << u"not base64"_s << u"unpaired"_s;
        QTest::newRow("short key") << u"list"_s << u"short key"_s << u"unpaired"_s;
        QTest::newRow("unknown call") << u"delete"_s << u"valid"_s << u"unknown_call"_s;
        // Without any pairing the answer is still unknown_call, so the call's name is looked up
        // before the pairing is checked.
        QTest::newRow("unknown call, unpaired") << u"export"_s << u"none"_s << u"unknown_call"_s;
    }
    void checksThePairingBeforeTheCall()
    {
        QFETCH(QString, call);
        QFETCH(QString, pairing);
        QFETCH(QString, error);
        Link link(m_host);
        QJsonObject given = link.pair();
        const QByteArray key = QByteArray::fromBase64(given.value(u"key"_s).toString().toLatin1());
        QCOMPARE(key.size(), 32);
        if (pairing == u"wrong key") {
            QByteArray other = key;
            // Flips the lowest bit of the first byte, 0x41 to 0x40 for example. The key keeps its
            // length and stays valid Base64, so nothing but the comparison with the stored pairing
            // can refuse it.
            other[0] = char(other[0] ^ 1);
            given[u"key"_s] = QString::fromLatin1(other.toBase64());
        } else if (pairing == u"unknown id") {
            given[u"id"_s] = u"8f8fad5b-d9cb-469f-a165-70867728950e"_s;
        } else if (pairing == u"not base64") {
            // Qt's fromBase64 skips invalid characters by default, so a lenient decoder would drop
            // the "!!" and arrive at the true key. The refusal expected here needs strict
            // decoding.
            given[u"key"_s] = u"!!"_s + given.value(u"key"_s).toString();
        } else if (pairing == u"short key") {
            // The first half of the true key. A comparison over the shorter length would accept
            // it.
            given[u"key"_s] = QString::fromLatin1(key.left(16).toBase64());
        }
        const QJsonValue sent = pairing == u"none" ? QJsonValue(QJsonValue::Undefined) : QJsonValue(given);
        QCOMPARE(errorOf(link.ask(call, {}, sent)), error);
        // "status" answers without a valid pairing too and reports it as paired: false. After the
        // unknown call "delete" it still says true, so that error does not cost the browser its
        // pairing.
        const std::optional<QJsonObject> status = link.ask(u"status"_s, {}, sent);
        QCOMPARE(status->value(u"result"_s)[u"paired"_s].toBool(), pairing == u"valid");
    }

    void pairsInTheSecretServiceUntilRevoked()
    {
        Link link(m_host);
        const QJsonObject pairing = link.pair();
        QCOMPARE(link.window.asked, QStringList{u"Firefox 123456"_s});
        // Kept with the session's secrets, with the key's hash and never the key itself.
        const QString entry = storedEntry().toString();
        QVERIFY(entry.contains(pairing.value(u"id"_s).toString()));
        QVERIFY(!entry.contains(pairing.value(u"key"_s).toString()));
        QVERIFY(entry.contains(u"Firefox"_s));

        // A new start of the application reads it back from the store.
        browserlink::PairingStore reread(m_host.bridge);
        const QList<browserlink::BrowserPairing> pairings = QCoro::waitFor(reread.pairings());
        QCOMPARE(pairings.size(), 1);
        QCOMPARE(pairings.first().browser, u"Firefox"_s);
        // The time comes from the fixed clock given to BrowserCalls, so this also shows that the
        // "pair" call passes it on and that the store keeps it unchanged.
        QCOMPARE(pairings.first().createdAt, test::kStart);
        QVERIFY(QCoro::waitFor(reread.accepts(pairing.value(u"id"_s).toString(),
                                              QByteArray::fromBase64(pairing.value(u"key"_s).toString().toLatin1()))));

        QCOMPARE(errorOf(link.ask(u"list"_s, {}, pairing)), u"(ok)"_s);
        // Revoked in the very store the running server uses, so the next call is refused without a
        // restart.
        QVERIFY(QCoro::waitFor(link.pairings.revoke(pairing.value(u"id"_s).toString())));
        QCOMPARE(errorOf(link.ask(u"list"_s, {}, pairing)), u"unpaired"_s);
        // Revoking the last pairing writes an empty list; the entry itself stays.
        QCOMPARE(storedEntry().toString(), u"[]"_s);
    }

    // Changes made one after the other without waiting for the store each keep what came before.
    void overlappingChangesAllReachTheStore()
    {
        browserlink::PairingStore pairings(m_host.bridge);
        const std::optional<browserlink::NewPairing> first = QCoro::waitFor(pairings.add(u"Firefox"_s, 1));
        QVERIFY(first);
        // Both changes are started before either is waited for. In order, the list goes from
        // Firefox to Firefox and Chromium, then to Chromium alone. A revoke working from the list
        // before the add would end with nothing, and an add writing last from its old list would
        // bring Firefox back.
        QCoro::Task<std::optional<browserlink::NewPairing>> adding = pairings.add(u"Chromium"_s, 2);
        QCoro::Task<bool> revoking = pairings.revoke(first->id);
        QVERIFY(QCoro::waitFor(std::move(adding)));
        QVERIFY(QCoro::waitFor(std::move(revoking)));

        // Read through a new store object, so the result is what was written and not what the
        // first object remembers.
        browserlink::PairingStore reread(m_host.bridge);
        const QList<browserlink::BrowserPairing> left = QCoro::waitFor(reread.pairings());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().browser, u"Chromium"_s);
    }

    void refusedOrMalformedPairingStoresNothing_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<QString>("error");
        // How often the person was asked. Malformed requests have to fail before the window is
        // involved, so they expect 0 although the window would have agreed.
        QTest::addColumn<int>("asked");
        const QString browser = u"Chromium"_s;
        QTest::newRow("refused") << QJsonObject{{u"browser"_s, browser}, {u"code"_s, u"000111"_s}} << false
                                 << u"pairing_refused"_s << 1;
        QTest::newRow("five digits") << QJsonObject{{u"browser"_s, browser}, {u"code"_s, u"12345"_s}} << true
                                     << u"bad_request"_s << 0;
        QTest::newRow("letters in the code")
            << QJsonObject{{u"browser"_s, browser}, {u"code"_s, u"12a456"_s}} << true << u"bad_request"_s << 0;
        // Six characters that QChar::isDigit() accepts as digits. The row demands a check for 0 to
        // 9 alone.
        QTest::newRow("Arabic digits") << QJsonObject{{u"browser"_s, browser}, {u"code"_s, u"١٢٣٤٥٦"_s}} << true
                                       << u"bad_request"_s << 0;
        // Two spaces are not an empty string, yet they have to count as no name.
        QTest::newRow("no browser") << QJsonObject{{u"browser"_s, u"  "_s}, {u"code"_s, u"123456"_s}} << true
                                    << u"bad_request"_s << 0;
        QTest::newRow("browser name too long")
            << QJsonObject{{u"browser"_s, QString(41, u'b')}, {u"code"_s, u"123456"_s}} << true << u"bad_request"_s
            << 0;
        // Turned into text this would be a valid code. The row demands a string and no conversion.
        QTest::newRow("code a number") << QJsonObject{{u"browser"_s, browser}, {u"code"_s, 123456}} << true
                                       << u"bad_request"_s << 0;
    }
    void refusedOrMalformedPairingStoresNothing()
    {
        QFETCH(QJsonObject, args);
        QFETCH(bool, confirms);
        QFETCH(QString, error);
        QFETCH(int, asked);
        Link link(m_host, Start::Locked);
        link.window.confirms = confirms;
        QCOMPARE(errorOf(link.ask(u"pair"_s, args)), error);
        QCOMPARE(link.window.asked.size(), asked);
        QVERIFY(QCoro::waitFor(link.pairings.pairings()).isEmpty());
        // Null and not "[]": a refused pairing must not write to the store at all, not even an
        // empty list.
        QVERIFY(storedEntry().isNull());
    }

    void unlockedCallsReachTheEngine()
    {
        Link link(m_host);
        const QJsonObject pairing = link.pair();
        // "BAN" has to find "Bank", so the search ignores case and takes part of a name.
        const std::optional<QJsonObject> listed = link.ask(u"list"_s, {{u"search"_s, u"BAN"_s}}, pairing);
        const QJsonArray items = listed->value(u"result"_s)[u"items"_s].toArray();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()[u"name"_s].toString(), u"Bank"_s);
        QCOMPARE(items.first()[u"kind"_s].toString(), u"login"_s);
        QCOMPARE(link.ask(u"list"_s, {{u"search"_s, u"nothing like it"_s}}, pairing)
                     ->value(u"result"_s)[u"items"_s]
                     .toArray()
                     .size(),
                 0);
        QCOMPARE(link.ask(u"secret"_s, {{u"id"_s, test::kItemId}, {u"field"_s, u"username"_s}}, pairing)
                     ->value(u"result"_s)[u"value"_s]
                     .toString(),
                 u"amal"_s);
        // The item is there and the pairing is good, so it is the field that is turned down, with
        // an error instead of an empty value.
        QCOMPARE(errorOf(link.ask(u"secret"_s, {{u"id"_s, test::kItemId}, {u"field"_s, u"notes"_s}}, pairing)),
                 u"bad_request"_s);
        const std::optional<QJsonObject> filled =
            link.ask(u"fill"_s, {{u"url"_s, u"https://www.bank.example/in"_s}, {u"id"_s, test::kItemId}}, pairing);
        // The whole object is compared, so a fill that handed out anything beyond these two values
        // would fail here.
        QCOMPARE(filled->value(u"result"_s).toObject(),
                 (QJsonObject{{u"username"_s, u"amal"_s}, {u"password"_s, u"vault secret"_s}}));
        // A secret goes only to a page of the item's own site.
        QCOMPARE(errorOf(link.ask(
                     u"fill"_s, {{u"url"_s, u"https://bank.example.evil.test"_s}, {u"id"_s, test::kItemId}}, pairing)),
                 u"forbidden"_s);
        // The right host over plain http. The answer is not_found, where the foreign host above
        // got forbidden.
        QCOMPARE(
            errorOf(link.ask(u"fill"_s, {{u"url"_s, u"http://bank.example"_s}, {u"id"_s, test::kItemId}}, pairing)),
            u"not_found"_s);
        const std::optional<QJsonObject> matched =
            link.ask(u"matches"_s, {{u"url"_s, u"https://bank.example/"_s}}, pairing);
        // Compared as a whole, which also proves that a match carries no password; that takes a
        // "fill".
        QCOMPARE(matched->value(u"result"_s)[u"items"_s].toArray(),
                 (QJsonArray{QJsonObject{{u"id"_s, test::kItemId},
                                         {u"name"_s, u"Bank"_s},
                                         {u"username"_s, u"amal"_s},
                                         {u"url"_s, u"bank.example"_s},
                                         {u"match"_s, u"exact"_s}}}));
        // Another host under the item's domain is still offered, but marked "domain" instead of
        // "exact".
        const std::optional<QJsonObject> sibling =
            link.ask(u"matches"_s, {{u"url"_s, u"https://login.bank.example/"_s}}, pairing);
        QCOMPARE(sibling->value(u"result"_s)[u"items"_s][0][u"match"_s].toString(), u"domain"_s);
        QCOMPARE(errorOf(link.ask(u"fill"_s, {{u"url"_s, 7}, {u"id"_s, test::kItemId}}, pairing)), u"bad_request"_s);

        const std::optional<QJsonObject> generated =
            link.ask(u"generate"_s, {{u"length"_s, 12}, {u"symbols"_s, false}, {u"uppercase"_s, false}}, pairing);
        const QString password = generated->value(u"result"_s)[u"password"_s].toString();
        QCOMPARE(password.size(), 12);
        // With symbols and capitals switched off, small letters and digits are what remains.
        for (const QChar c : password)
            QVERIFY2(c.isLower() || c.isDigit(), qPrintable(password));

        QCOMPARE(errorOf(link.ask(u"openItem"_s, {{u"id"_s, test::kItemId}}, pairing)), u"(ok)"_s);
        QCOMPARE(link.window.opened, QStringList{test::kItemId});
    }

    // A call under way when the vault locks is answered with the state at once, and its late result dropped.
    void answersTheStateWhenTheVaultLocksDuringACall()
    {
        Link link(m_host);
        const QJsonObject pairing = link.pair();
        // New logins are saved automatically here: the offer writes to the server, and the vault locks then.
        link.engine.server.ok(QJsonObject{}, [&link] { link.engine.engine->lock(); });
        // Not ask(): this connection has to stay open after the first answer, so that a second one
        // could be seen.
        test::BrowserLinkClient client(link.server->socketPath());
        client.send({{u"id"_s, 9},
                     {u"call"_s, u"offerSave"_s},
                     {u"args"_s, QJsonObject{{u"url"_s, u"https://fresh.example/login"_s},
                                             {u"slot"_s, u"tab-1"_s},
                                             {u"username"_s, u"amal"_s},
                                             {u"password"_s, u"new secret"_s}}},
                     {u"pairing"_s, pairing}});
        const std::optional<QJsonObject> answer = client.answer();
        QCOMPARE(errorOf(answer), u"locked"_s);
        QCOMPARE(answer->value(u"id"_s).toInt(), 9);
        // The dropped result would show up as a second answer on this connection, so a short
        // further wait must bring nothing.
        QVERIFY(!client.answer(300));
    }

    void dropsPeersOfAnotherUser()
    {
        // Expecting the next user id makes this process the foreign peer, so the test needs
        // neither root nor a second account.
        Link link(m_host, Start::Locked, ::geteuid() + 1);
        test::BrowserLinkClient client(link.server->socketPath());
        // "status" needs no pairing and no open vault, so only the peer check can be the reason
        // for the silence.
        client.send({{u"id"_s, 1}, {u"call"_s, u"status"_s}});
        QVERIFY(!client.answer());
        QVERIFY(client.closes());
    }

    void servesOnlyFromAPrivateFolder()
    {
        QTemporaryDir runtime;
        const QString folder = runtime.filePath(browserlink::BrowserLinkServer::folderName());
        QVERIFY(QDir().mkdir(folder));
        // Sets the mode outright, since the one mkdir gives depends on the umask. With 0755 other
        // users may list and enter the folder.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        Link link(m_host, Start::Locked);
        // A second server over the same calls and port. It is tried first in the open folder and
        // then in the folder where the link's own server already listens.
        browserlink::BrowserLinkServer other(*link.calls, *link.port, ::geteuid());
        const std::optional<QString> error = other.start(runtime.path());
        QVERIFY(error);
        QVERIFY2(error->contains(u"open to other users"_s), qPrintable(*error));
        // And never twice in one place.
        QVERIFY(other.start(link.runtime.path()));
        QCOMPARE(QFileInfo(link.server->socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    }
};

// The window is scripted, so a QCoreApplication with its event loop is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestBrowserLink)

#include "TestBrowserLink.moc"
