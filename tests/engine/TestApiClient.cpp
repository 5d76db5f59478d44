/*
 * Runs ApiClient and HelloApiClient against a scripted server and checks both directions: the
 * exact request each operation sends, and the result made from each answer. A table row carries a
 * Call, which run() invokes with both clients built over the server's fetch, waiting for the task
 * to finish; an answer that matters has to be scripted before that. The builders at the top give
 * complete, acceptable answers, and with() and without() spoil one member, so a refusal can be
 * traced to that member. The last tests cover the step from a failed result to an error key and
 * the removal of fields the client does not list.
 */
#include "engine/ApiClient.h"
#include "engine/EngineError.h"
#include "engine/ErrorKeys.h"
#include "tests/support/ScriptedServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QTest>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>

using namespace tamrel::engine;
using tamrel::test::ScriptedServer;

namespace {

const QString kOrigin = QStringLiteral("https://vault.test");
// The prefix and 43 characters have the same form as the session tokens the shape rows accept. The
// request test expects this value after "Bearer ".
const QString kToken = QStringLiteral("tmd_") + QString(43, u'A');
const QString kId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
// Left unescaped, the slash would add a path segment and the question mark would start the query.
// The expected form is a%2Fb%3Fc.
const QString kAwkwardId = QStringLiteral("a/b?c");

// Holds references only, so it is valid no longer than the clients in run(). A Call uses it to
// start a task and must not keep it.
struct Clients
{
    const ApiClient& api;
    const HelloApiClient& hello;
};

using Call = std::function<QCoro::Task<ApiResult>(const Clients&)>;

// The brackets let a bare value be parsed, since a Qt document has an array or an object at its
// top: "7" is read as "[7]" and its first element returned. Malformed text gives an undefined
// value instead of an error, which with() would treat as a removal.
QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// The object is taken by value, so the caller's one keeps its members and the calls can be nested
// to change several levels.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

QJsonObject without(const QJsonObject& object, const QString& key)
{
    return with(object, key, QJsonValue(QJsonValue::Undefined));
}

// Six different values, so a body with two of them swapped, such as iv and nameIv, does not match.
SealedItemFields sealed()
{
    return {QStringLiteral("c"), QStringLiteral("i"),  QStringLiteral("t"),
            QStringLiteral("n"), QStringLiteral("ni"), QStringLiteral("nt")};
}

// Holds exactly the fields the client keeps for an item: dropsUnlistedFields expects this record
// back unchanged, and an unlisted member added here would break it. Version 3 and revision 7
// differ so that one cannot stand in for the other.
QJsonObject itemRecord()
{
    return QJsonObject{{QStringLiteral("id"), kId},
                       {QStringLiteral("ciphertext"), QStringLiteral("Y2lwaGVy")},
                       {QStringLiteral("iv"), QStringLiteral("aXY=")},
                       {QStringLiteral("tag"), QStringLiteral("dGFn")},
                       {QStringLiteral("encryptedName"), QStringLiteral("bmFtZQ==")},
                       {QStringLiteral("nameIv"), QStringLiteral("bml2")},
                       {QStringLiteral("nameTag"), QStringLiteral("bnRhZw==")},
                       {QStringLiteral("version"), 3},
                       {QStringLiteral("revision"), 7},
                       {QStringLiteral("updatedAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
}

// Version and revision are one above those of itemRecord(), as for a later change to the same id.
QJsonObject tombstone()
{
    return QJsonObject{{QStringLiteral("id"), kId},
                       {QStringLiteral("version"), 4},
                       {QStringLiteral("revision"), 8},
                       {QStringLiteral("deleted"), true}};
}

QJsonObject syncAnswer(const QJsonArray& changes)
{
    return QJsonObject{{QStringLiteral("changes"), changes},
                       {QStringLiteral("revision"), 8},
                       {QStringLiteral("more"), false},
                       {QStringLiteral("reset"), false}};
}

// An item in a collection has no revision but names the key version it is sealed under; 2 agrees
// with seal() and collection().
QJsonObject sharedItem()
{
    return with(without(itemRecord(), QStringLiteral("revision")), QStringLiteral("keyVersion"), 2);
}

QJsonObject seal()
{
    return QJsonObject{{QStringLiteral("keyVersion"), 2},
                       {QStringLiteral("ephemeralPublicKey"), QStringLiteral("ZXBr")},
                       {QStringLiteral("keyIv"), QStringLiteral("a2l2")},
                       {QStringLiteral("sealedKey"), QStringLiteral("c2s=")},
                       {QStringLiteral("keyTag"), QStringLiteral("a3Q=")}};
}

QJsonObject collection()
{
    return QJsonObject{{QStringLiteral("id"), kId},
                       {QStringLiteral("encryptedName"), QStringLiteral("bmFtZQ==")},
                       {QStringLiteral("nameIv"), QStringLiteral("bml2")},
                       {QStringLiteral("nameTag"), QStringLiteral("bnRhZw==")},
                       {QStringLiteral("keyVersion"), 2},
                       {QStringLiteral("permission"), QStringLiteral("EDIT")},
                       {QStringLiteral("seal"), seal()},
                       {QStringLiteral("items"), QJsonArray{sharedItem()}}};
}

// The key pair is always complete here; a row that wants none replaces "keys" in the finished
// answer.
QJsonObject sharedAnswer(const QJsonObject& oneCollection)
{
    const QJsonObject keys{{QStringLiteral("publicKey"), QStringLiteral("cGs=")},
                           {QStringLiteral("encryptedPrivateKey"), QStringLiteral("ZXBr")},
                           {QStringLiteral("privateKeyIv"), QStringLiteral("cGl2")},
                           {QStringLiteral("privateKeyTag"), QStringLiteral("cHQ=")}};
    return QJsonObject{{QStringLiteral("userId"), QStringLiteral("user-1")},
                       {QStringLiteral("keys"), keys},
                       {QStringLiteral("collections"), QJsonArray{oneCollection}}};
}

// The device id is a proper UUID, so a refused session row fails on its token unless the row
// changes the device id too.
QJsonObject session(const QString& token)
{
    return QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("deviceId"), kId}};
}

// "A" belongs to the Base64 alphabet, which leaves the length as the one thing that can be
// refused.
QJsonObject serverShare(qsizetype length)
{
    return QJsonObject{{QStringLiteral("serverShare"), QString(length, u'A')}};
}

// Fresh clients for each call, so no client state passes from one call to the next; what is shared
// between two calls is the server.
ApiResult run(const ScriptedServer& server, const Call& call)
{
    const ApiClient api(kOrigin, server.fetch());
    const HelloApiClient hello(kOrigin, server.fetch());
    // waitFor() runs the event loop until the task ends. Both clients and the temporary Clients
    // outlive this full expression's task, so the references stay valid while the coroutine is
    // suspended.
    return QCoro::waitFor(call({api, hello}));
}

} // namespace

// Call is a column type of the data tables, so QTest has to store it in a row and fetch it back by
// type.
Q_DECLARE_METATYPE(Call)

class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Rejected answers are logged on purpose; here they are the point of many rows.
        QLoggingCategory::setFilterRules(QStringLiteral("tamrel.engine.api.warning=false"));
    }

    // Each row gives the method and path as one string and the body byte for byte. The order of
    // the JSON members is therefore part of the expectation, not just their values.
    void sendsEachOperation_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QByteArray>("body"); // null: no body

        // QByteArray made from a null pointer is null, which stands for no body. An empty JSON
        // object is written "{}" and counts as a body.
        const auto row = [](const char* name, Call call, const char* request, bool withToken, const char* body) {
            QTest::newRow(name) << call << QString::fromUtf8(request) << withToken << QByteArray(body);
        };
        const QString t = kToken;
        // The id is put in by replacement because a raw literal cannot contain kId. The array must
        // stay in scope until its row is added; the row then makes its own copy of the characters.
        const QByteArray knownDeviceBody =
            QByteArray(
                R"({"email":"a@b.c","authHash":"QQ==","deviceId":"<id>","deviceName":"Laptop","replaceDevice":true})")
                .replace("<id>", kId.toUtf8());

        // The login steps, from here to the emailed code, carry no token. The operations after
        // them carry the bearer token.
        row(
            "prelogin", [](const Clients& c) { return c.api.prelogin(QStringLiteral("a@b.c")); },
            "POST /api/desktop/prelogin", false, R"({"email":"a@b.c"})");
        // The unset device id is left out of the body altogether, not sent as null or an empty
        // string, while replaceDevice is sent even when false.
        row(
            "login, device unknown",
            [](const Clients& c) {
                return c.api.login({QStringLiteral("a@b.c"), QStringLiteral("QQ=="), {}, QStringLiteral("Laptop")});
            },
            "POST /api/desktop/login", false,
            R"({"email":"a@b.c","authHash":"QQ==","deviceName":"Laptop","replaceDevice":false})");
        row(
            "login, device known",
            [](const Clients& c) {
                return c.api.login(
                    {QStringLiteral("a@b.c"), QStringLiteral("QQ=="), kId, QStringLiteral("Laptop"), true});
            },
            "POST /api/desktop/login", false, knownDeviceBody.constData());
        // The unset methods leave no member behind; only the code that was given is sent.
        row(
            "second factor, one method",
            [](const Clients& c) {
                return c.api.secondFactor({QStringLiteral("tk"), QStringLiteral("123456"), {}, {}, {}, false});
            },
            "POST /api/desktop/login/2fa", false, R"({"ticket":"tk","code":"123456","replaceDevice":false})");
        // The values 1 to 4 show which position in the request struct ends up under which name, so
        // two exchanged fields would be noticed.
        row(
            "second factor, every method in order",
            [](const Clients& c) {
                return c.api.secondFactor({QStringLiteral("tk"), QStringLiteral("1"), QStringLiteral("2"),
                                           QStringLiteral("3"), QStringLiteral("4"), true});
            },
            "POST /api/desktop/login/2fa", false,
            R"({"ticket":"tk","code":"1","backupCode":"2","pinAuth":"3","emailCode":"4","replaceDevice":true})");
        row(
            "login email code", [](const Clients& c) { return c.api.loginEmailCode(QStringLiteral("tk")); },
            "POST /api/desktop/login/2fa/email", false, R"({"ticket":"tk"})");
        // A POST with nothing to say still sends an empty object, and with it the JSON content
        // type. The DELETE operations send neither.
        row(
            "logout", [t](const Clients& c) { return c.api.logout(t); }, "POST /api/desktop/logout", true, "{}");
        row(
            "shared", [t](const Clients& c) { return c.api.shared(t); }, "GET /api/desktop/shared", true, nullptr);
        row(
            "auto-save", [t](const Clients& c) { return c.api.autoSave(t); }, "GET /api/account/auto-save", true,
            nullptr);
        row(
            "set auto-save, both",
            [t](const Clients& c) {
                return c.api.setAutoSave(t, {true, false});
            },
            "POST /api/account/auto-save", true, R"({"logins":true,"cards":false})");
        // The unset "logins" is omitted, whereas the false of the row above is sent: unset and
        // false are different requests.
        row(
            "set auto-save, cards only",
            [t](const Clients& c) {
                return c.api.setAutoSave(t, {{}, true});
            },
            "POST /api/account/auto-save", true, R"({"cards":true})");
        row(
            "vault key", [t](const Clients& c) { return c.api.vaultKey(t); }, "GET /api/auth/vault-key", true, nullptr);
        row(
            "items", [t](const Clients& c) { return c.api.items(t); }, "GET /api/vault/items", true, nullptr);
        // 9007199254740991 is 2^53 - 1, the largest version or revision accepted. Formatting it as
        // a floating-point number could give an exponent or lose digits, so the query must show
        // all 16 digits.
        row(
            "sync, largest revision as plain digits", [t](const Clients& c) { return c.api.sync(t, 9007199254740991); },
            "GET /api/vault/sync?since=9007199254740991", true, nullptr);
        // The two raw literals join into one body with no gap between them; baseVersion follows
        // the six sealed fields.
        row(
            "put item, id escaped", [t](const Clients& c) { return c.api.putItem(t, kAwkwardId, sealed(), 3); },
            "PUT /api/vault/items/a%2Fb%3Fc", true,
            R"({"ciphertext":"c","iv":"i","tag":"t","encryptedName":"n","nameIv":"ni","nameTag":"nt",)"
            R"("baseVersion":3})");
        // The base version travels in the query because the request has no body. Zero is a real
        // value here and must not be dropped as if it were unset.
        row(
            "delete item, id escaped", [t](const Clients& c) { return c.api.deleteItem(t, kAwkwardId, 0); },
            "DELETE /api/vault/items/a%2Fb%3Fc?baseVersion=0", true, nullptr);
        row(
            "folders", [t](const Clients& c) { return c.api.folders(t); }, "GET /api/vault/folders", true, nullptr);
        row(
            "put folders",
            [t](const Clients& c) {
                return c.api.putFolders(t, {QStringLiteral("c"), QStringLiteral("i"), QStringLiteral("t")}, 2);
            },
            "PUT /api/vault/folders", true, R"({"ciphertext":"c","iv":"i","tag":"t","baseVersion":2})");
        row(
            "pin setup",
            [t](const Clients& c) { return c.api.pinSetup(t, QStringLiteral("QQ=="), QStringLiteral("UA==")); },
            "POST /api/pin/setup", true, R"({"authHash":"QQ==","pinAuth":"UA=="})");
        row(
            "pin unlock", [t](const Clients& c) { return c.api.pinUnlock(t, QStringLiteral("UA==")); },
            "POST /api/pin/unlock", true, R"({"pinAuth":"UA=="})");
        row(
            "pin disable", [t](const Clients& c) { return c.api.pinDisable(t); }, "DELETE /api/pin", true, nullptr);
        // The u with diaeresis becomes its two UTF-8 bytes, %C3%BC, and the space becomes %20, not
        // a plus sign. Key version 5 and base version 6 differ, so passing them in the wrong order
        // would fail the row.
        row(
            "put shared item, ids escaped",
            [t](const Clients& c) {
                return c.api.putSharedItem(t, QStringLiteral("\u00fc 1"), kAwkwardId, sealed(), 5, 6);
            },
            "PUT /api/collections/%C3%BC%201/items/a%2Fb%3Fc", true,
            R"({"ciphertext":"c","iv":"i","tag":"t","encryptedName":"n","nameIv":"ni","nameTag":"nt",)"
            R"("keyVersion":5,"baseVersion":6})");
        // An unescaped # would begin the fragment, and everything after it, the item id included,
        // would not reach the server.
        row(
            "delete shared item, ids escaped",
            [t](const Clients& c) { return c.api.deleteSharedItem(t, QStringLiteral("c#1"), kAwkwardId, 6); },
            "DELETE /api/collections/c%231/items/a%2Fb%3Fc?baseVersion=6", true, nullptr);
        row(
            "hello setup", [t](const Clients& c) { return c.hello.helloSetup(t, QStringLiteral("QQ==")); },
            "POST /api/desktop/hello/setup", true, R"({"authHash":"QQ=="})");
        row(
            "hello unlock", [t](const Clients& c) { return c.hello.helloUnlock(t); }, "POST /api/desktop/hello/unlock",
            true, "{}");
        row(
            "hello disable", [t](const Clients& c) { return c.hello.helloDisable(t); }, "DELETE /api/desktop/hello",
            true, nullptr);
    }

    // No answer is scripted and the result is ignored: only the request counts here, whatever the
    // client makes of the reply.
    void sendsEachOperation()
    {
        QFETCH(Call, call);
        QFETCH(QString, request);
        QFETCH(bool, withToken);
        QFETCH(QByteArray, body);

        ScriptedServer server;
        run(server, call);
        // Exactly one request: a retry or a preparatory call would fail the row even if the last
        // request were right.
        QCOMPARE(server.requests().size(), 1);
        const FetchRequest& sent = server.lastRequest();
        // The slash belongs to the check: without it, a host that merely begins with the origin's
        // text would pass.
        QVERIFY(sent.url.startsWith(kOrigin + u'/'));
        QCOMPARE(server.paths(kOrigin).constFirst(), request);

        // The whole list is compared, so an unexpected header, another order or a name not in
        // lower case fails. Authorization comes before the content type.
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (withToken)
            headers.append({QByteArray("authorization"), "Bearer " + kToken.toUtf8()});
        // Tests for null, not for empty, to keep the "no body" mark apart from a body of no bytes.
        if (!body.isNull())
            headers.append({QByteArray("content-type"), QByteArray("application/json")});
        QCOMPARE(sent.headers, headers);
        QCOMPARE(sent.body.has_value(), !body.isNull());
        if (sent.body)
            QCOMPARE(*sent.body, body);
    }

    // The main client asks for the auto-save settings ({logins, cards}); the hello client turns hello off.
    void interpretsAnswers_data()
    {
        QTest::addColumn<bool>("hello");
        QTest::addColumn<int>("status"); // -1: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("resultStatus");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QVariant>("methods");      // invalid: not reported
        QTest::addColumn<QVariant>("attemptsLeft"); // invalid: not reported

        const QVariant none;
        const QByteArray settings = R"({"logins":true,"cards":false})";
        // Wraps an error record, given as JSON text, in the envelope of a failure.
        const auto failure = [](const QByteArray& error) {
            return R"({"ok":false,"error":)" + error + "}";
        };

        // A success reports status 0, not the 201 that was received; the HTTP status is kept for
        // failures.
        QTest::newRow("any 2xx with data succeeds")
            << false << 201 << QByteArray(R"({"ok":true,"data":)" + settings + "}") << true << 0 << QString()
            << QString() << none << none;
        // An envelope that cannot be read as success or failure gives the code "error" and keeps
        // the HTTP status. Compare the rows below where the envelope is good and only its data is
        // wrong.
        QTest::newRow("ok true without data")
            << false << 200 << QByteArray(R"({"ok":true})") << false << 200 << "error" << QString() << none << none;
        QTest::newRow("ok not exactly true") << false << 200 << QByteArray(R"({"ok":1,"data":)" + settings + "}")
                                             << false << 200 << "error" << QString() << none << none;
        // Here the envelope is read and the data refused, so the code is "bad_response" and the
        // status becomes 0, although the server answered 200.
        QTest::newRow("data lacks a field") << false << 200 << QByteArray(R"({"ok":true,"data":{"logins":true}})")
                                            << false << 0 << "bad_response" << QString() << none << none;
        // A null "data" counts as present, unlike the missing one above, so it gets as far as the
        // shape check and fails there.
        QTest::newRow("data null") << false << 200 << QByteArray(R"({"ok":true,"data":null})") << false << 0
                                   << "bad_response" << QString() << none << none;
        QTest::newRow("500 with HTML") << false << 500 << QByteArray("<html><body>Bad gateway</body></html>") << false
                                       << 500 << "error" << QString() << none << none;
        QTest::newRow("empty body") << false << 502 << QByteArray() << false << 502 << "error" << QString() << none
                                    << none;
        QTest::newRow("JSON that is not a record")
            << false << 200 << QByteArray("[]") << false << 200 << "error" << QString() << none << none;
        QTest::newRow("401 unauthorized") << false << 401 << failure(R"({"code":"unauthorized"})") << false << 401
                                          << "unauthorized" << QString() << none << none;
        // The envelope decides, not the HTTP status: a failure sent with 200 stays a failure and
        // keeps its own code.
        QTest::newRow("2xx with a failure envelope") << false << 200 << failure(R"({"code":"item_limit"})") << false
                                                     << 200 << "item_limit" << QString() << none << none;
        // The opposite mismatch: success needs a 2xx status as well as the envelope. Data that
        // would have been accepted is not used.
        QTest::newRow("non-2xx with a success envelope")
            << false << 404 << QByteArray(R"({"ok":true,"data":)" + settings + "}") << false << 404 << "error"
            << QString() << none << none;
        // The unlisted "extra" does not spoil the error record; the members the client knows are
        // still carried over.
        QTest::newRow("ticket and methods carried")
            << false << 401
            << failure(R"({"code":"two_factor_required","ticket":"tk","methods":["totp","email"],"extra":1})") << false
            << 401 << "two_factor_required"
            << "tk" << QVariant(QStringList{QStringLiteral("totp"), QStringLiteral("email")}) << none;
        // An empty ticket looks the same as a missing one in the result, and the rest of the
        // record is still used.
        QTest::newRow("empty ticket not reported") << false << 401 << failure(R"({"code":"x","ticket":""})") << false
                                                   << 401 << "x" << QString() << none << none;
        QTest::newRow("attemptsLeft carried")
            << false << 429 << failure(R"({"code":"pin_locked","attemptsLeft":2})") << false << 429 << "pin_locked"
            << QString() << none << QVariant(qint64(2));
        // An empty list and a zero are reported as present, so a caller can tell "none left" from
        // "not told".
        QTest::newRow("zero attempts and no methods still reported")
            << false << 403 << failure(R"({"code":"c","methods":[],"attemptsLeft":0})") << false << 403 << "c"
            << QString() << QVariant(QStringList()) << QVariant(qint64(0));
        // One malformed member discards the whole error record: the code "c" is lost and "error"
        // takes its place, rather than attemptsLeft alone being dropped.
        QTest::newRow("fractional attemptsLeft") << false << 429 << failure(R"({"code":"c","attemptsLeft":1.5})")
                                                 << false << 429 << "error" << QString() << none << none;
        QTest::newRow("methods not all text") << false << 401 << failure(R"({"code":"c","methods":["totp",1]})")
                                              << false << 401 << "error" << QString() << none << none;
        QTest::newRow("ticket not text") << false << 401 << failure(R"({"code":"c","ticket":7})") << false << 401
                                         << "error" << QString() << none << none;
        // An error record without a code is as unreadable as no error record at all, so both this
        // row and the next give "error".
        QTest::newRow("code missing") << false << 400 << failure("{}") << false << 400 << "error" << QString() << none
                                      << none;
        QTest::newRow("ok false without error")
            << false << 400 << QByteArray(R"({"ok":false})") << false << 400 << "error" << QString() << none << none;
        // With no answer there is no HTTP status to keep; status 0 and the code "network" mark the
        // case.
        QTest::newRow("transport failure")
            << false << -1 << QByteArray() << false << 0 << "network" << QString() << none << none;

        const QByteArray code64 = QByteArray(64, 'x');
        // 64 characters is the longest code the hello client passes on. The text is joined from
        // pieces because the code is generated.
        QTest::newRow("hello: code of 64 characters")
            << true << 410 << failure("{\"code\":\"" + code64 + "\"}") << false << 410 << QString::fromLatin1(code64)
            << QString() << none << none;
        // One character more and the code is replaced by "error", not cut to 64.
        QTest::newRow("hello: code of 65 characters") << true << 410 << failure("{\"code\":\"" + code64 + "x\"}")
                                                      << false << 410 << "error" << QString() << none << none;
        QTest::newRow("hello: attemptsLeft not read")
            << true << 429 << failure(R"({"code":"locked","ticket":"tk","attemptsLeft":2})") << false << 429 << "locked"
            << "tk" << none << none;
        // The main client refuses a record with a malformed attemptsLeft; the hello client does
        // not look at it, so even text there leaves the code intact.
        QTest::newRow("hello: attemptsLeft not checked")
            << true << 429 << failure(R"({"code":"locked","attemptsLeft":"many"})") << false << 429 << "locked"
            << QString() << none << none;
        QTest::newRow("hello: transport failure")
            << true << -1 << QByteArray() << false << 0 << "network" << QString() << none << none;
    }

    void interpretsAnswers()
    {
        QFETCH(bool, hello);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, resultStatus);
        QFETCH(QString, code);
        QFETCH(QString, ticket);
        QFETCH(QVariant, methods);
        QFETCH(QVariant, attemptsLeft);

        ScriptedServer server;
        if (status < 0)
            server.dropConnection();
        else
            server.raw(status, body);
        // The auto-save call is used because its data has a required shape, which the rows with
        // incomplete or null data need. The hello rows are failures, so the missing shape check of
        // helloDisable does not matter.
        const ApiResult result = run(server, [hello](const Clients& c) {
            return hello ? c.hello.helloDisable(kToken) : c.api.autoSave(kToken);
        });

        QCOMPARE(result.ok, ok);
        QCOMPARE(result.status, resultStatus);
        QCOMPARE(result.code, code);
        QCOMPARE(result.ticket, ticket);
        // Presence is compared before the value: an optional that is set but empty must not pass
        // for one that is unset.
        QCOMPARE(result.methods.has_value(), methods.isValid());
        if (result.methods)
            QCOMPARE(*result.methods, methods.toStringList());
        QCOMPARE(result.attemptsLeft.has_value(), attemptsLeft.isValid());
        if (result.attemptsLeft)
            QCOMPARE(*result.attemptsLeft, attemptsLeft.toLongLong());
        if (ok)
            QCOMPARE(result.object(), json(R"({"logins":true,"cards":false})").toObject());
    }

    // The data of each row is sent inside a well-formed success envelope, so acceptance depends on
    // its shape alone.
    void checksAnswerShapes_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("accepted");

        const QString t = kToken;
        // The login request is left empty: these rows are about the answer, and the server does
        // not judge what it was sent.
        const Call login = [](const Clients& c) {
            return c.api.login({});
        };
        // 11 characters and 32 more make 43. The first 11 cover lower and upper case, digits, the
        // hyphen and the underscore, so the accepted rows show that each kind is allowed.
        const QString tail43 = QStringLiteral("abcXYZ019-_") + QString(32, u'q');
        QTest::newRow("session, desktop token")
            << login << QJsonValue(session(QStringLiteral("tmd_") + tail43)) << true;
        QTest::newRow("session, mobile token") << login << QJsonValue(session(QStringLiteral("tmm_") + tail43)) << true;
        QTest::newRow("session, web token") << login << QJsonValue(session(QStringLiteral("tmw_") + tail43)) << true;
        QTest::newRow("session, 42 after prefix")
            << login << QJsonValue(session(QStringLiteral("tmd_") + tail43.left(42))) << false;
        QTest::newRow("session, 44 after prefix")
            << login << QJsonValue(session(QStringLiteral("tmd_") + tail43 + u'q')) << false;
        QTest::newRow("session, unknown client kind")
            << login << QJsonValue(session(QStringLiteral("tmx_") + tail43)) << false;
        // Only the case of the first two letters differs, which shows that the prefix is matched
        // exactly.
        QTest::newRow("session, wrong product")
            << login << QJsonValue(session(QStringLiteral("TMd_") + tail43)) << false;
        // 42 characters and a full stop keep the length at 43, so the character itself is what
        // gets refused.
        QTest::newRow("session, character outside the set")
            << login << QJsonValue(session(QStringLiteral("tmd_") + tail43.left(42) + u'.')) << false;
        QTest::newRow("session, device not a UUID")
            << login
            << QJsonValue(
                   with(session(QStringLiteral("tmd_") + tail43), QStringLiteral("deviceId"), QStringLiteral("laptop")))
            << false;

        const Call prelogin = [](const Clients& c) {
            return c.api.prelogin(QStringLiteral("a@b.c"));
        };
        // The KDF parameters are valid here, so in the Base64 rows the salt alone decides.
        const auto preloginAnswer = [](const QJsonValue& salt) {
            return QJsonValue(QJsonObject{
                {QStringLiteral("kdfSalt"), salt},
                {QStringLiteral("kdfParams"), json(R"({"memoryKib":65536,"iterations":3,"parallelism":4})")}});
        };
        // A pair around the limit: one million characters pass and one more does not.
        QTest::newRow("Base64 of 1000000 characters") << prelogin << preloginAnswer(QString(1000000, u'A')) << true;
        QTest::newRow("Base64 of 1000001 characters") << prelogin << preloginAnswer(QString(1000001, u'A')) << false;
        // The hyphen belongs to the URL alphabet of Base64, not to the standard one expected for
        // the salt. Session tokens, in contrast, do allow it.
        QTest::newRow("Base64 with a character outside the alphabet")
            << prelogin << preloginAnswer(QStringLiteral("c2Fs-A==")) << false;
        QTest::newRow("KDF parameter not an integer")
            << prelogin
            << QJsonValue(with(preloginAnswer(QStringLiteral("c2FsdA==")).toObject(), QStringLiteral("kdfParams"),
                               json(R"({"memoryKib":65536,"iterations":2.5,"parallelism":4})")))
            << false;

        const Call vaultKey = [t](const Clients& c) {
            return c.api.vaultKey(t);
        };
        const QJsonObject key = json(R"({"wrappedVaultKey":"d3Zr","wrapIv":"aXY=","wrapTag":"dGFn","kdfSalt":"c2FsdA==",
                                 "kdfParams":{"memoryKib":65536,"iterations":3,"parallelism":4}})")
                                    .toObject();
        QTest::newRow("vault key") << vaultKey << QJsonValue(key) << true;
        // The remaining members are those of the accepted row above, so the missing tag is the
        // only difference.
        QTest::newRow("vault key without its tag")
            << vaultKey << QJsonValue(without(key, QStringLiteral("wrapTag"))) << false;

        const Call items = [t](const Clients& c) {
            return c.api.items(t);
        };
        const auto itemsAnswer = [](const QJsonObject& item) {
            return QJsonValue(
                QJsonObject{{QStringLiteral("items"), QJsonArray{item}}, {QStringLiteral("revision"), 7}});
        };
        QTest::newRow("items") << items << itemsAnswer(itemRecord()) << true;
        // 9007199254740992 is 2^53, the first integer past the limit. A double holds it exactly,
        // so it is not rounded back to the accepted 2^53 - 1 on the way.
        QTest::newRow("item version beyond 2^53 - 1")
            << items << itemsAnswer(with(itemRecord(), QStringLiteral("version"), 9007199254740992.0)) << false;
        QTest::newRow("item without updatedAt")
            << items << itemsAnswer(without(itemRecord(), QStringLiteral("updatedAt"))) << false;

        const Call sync = [t](const Clients& c) {
            return c.api.sync(t, 0);
        };
        // One list may mix both kinds of change, each checked against the shape that suits it.
        QTest::newRow("sync, tombstone and item")
            << sync << QJsonValue(syncAnswer({tombstone(), itemRecord()})) << true;
        // With deleted false the second entry is no tombstone, and it lacks the sealed fields of
        // an item. One such entry refuses the whole answer, the good item before it included.
        QTest::newRow("sync, change neither tombstone nor item")
            << sync << QJsonValue(syncAnswer({itemRecord(), with(tombstone(), QStringLiteral("deleted"), false)}))
            << false;
        // The number 1 is not taken for true, just as in the "ok" member of the envelope.
        QTest::newRow("sync, deleted not exactly true")
            << sync << QJsonValue(syncAnswer({with(tombstone(), QStringLiteral("deleted"), 1)})) << false;
        // The list of changes is empty and therefore valid; "more" has to be stated, and its
        // absence is not read as false.
        QTest::newRow("sync, more missing")
            << sync << QJsonValue(without(syncAnswer({}), QStringLiteral("more"))) << false;

        const Call putItem = [t](const Clients& c) {
            return c.api.putItem(t, kId, sealed(), 3);
        };
        QTest::newRow("put item") << putItem << QJsonValue(QJsonObject{{QStringLiteral("item"), itemRecord()}}) << true;
        QTest::newRow("put item, id not a UUID")
            << putItem
            << QJsonValue(QJsonObject{
                   {QStringLiteral("item"), with(itemRecord(), QStringLiteral("id"), QStringLiteral("item-1"))}})
            << false;

        const Call deleteItem = [t](const Clients& c) {
            return c.api.deleteItem(t, kId, 3);
        };
        QTest::newRow("delete item") << deleteItem << json(R"({"deleted":true,"version":4,"revision":8})") << true;
        // An answer that says the item was not deleted is treated as a malformed answer, not as a
        // successful call with a negative outcome.
        QTest::newRow("delete item, deleted false")
            << deleteItem << json(R"({"deleted":false,"version":4,"revision":8})") << false;

        const Call folders = [t](const Clients& c) {
            return c.api.folders(t);
        };
        // Null is a valid answer meaning that there is no folder record. Leaving the member out,
        // as in the last of these rows, is refused.
        QTest::newRow("folders none") << folders << json(R"({"folders":null})") << true;
        QTest::newRow("folders record")
            << folders << json(R"({"folders":{"ciphertext":"Yw==","iv":"aXY=","tag":"dA==","version":1}})") << true;
        QTest::newRow("folders record without version")
            << folders << json(R"({"folders":{"ciphertext":"Yw==","iv":"aXY=","tag":"dA=="}})") << false;
        QTest::newRow("folders member missing") << folders << json("{}") << false;

        const Call pinUnlock = [t](const Clients& c) {
            return c.api.pinUnlock(t, QStringLiteral("UA=="));
        };
        const Call helloUnlock = [t](const Clients& c) {
            return c.hello.helloUnlock(t);
        };
        // The same kind of data under two rules: 45 characters pass for the pin, while for hello
        // 44 pass and both neighbours fail.
        QTest::newRow("pin share of any length") << pinUnlock << QJsonValue(serverShare(45)) << true;
        QTest::newRow("hello share of 44") << helloUnlock << QJsonValue(serverShare(44)) << true;
        QTest::newRow("hello share of 43") << helloUnlock << QJsonValue(serverShare(43)) << false;
        QTest::newRow("hello share of 45") << helloUnlock << QJsonValue(serverShare(45)) << false;

        const Call putShared = [t](const Clients& c) {
            return c.api.putSharedItem(t, kId, kId, sealed(), 2, 3);
        };
        QTest::newRow("put shared item") << putShared << json(R"({"version":4})") << true;
        QTest::newRow("put shared item, version as text") << putShared << json(R"({"version":"4"})") << false;

        const Call shared = [t](const Clients& c) {
            return c.api.shared(t);
        };
        QTest::newRow("shared") << shared << QJsonValue(sharedAnswer(collection())) << true;
        // A null key pair is accepted even though the answer still lists a collection; the client
        // does not check the two against each other.
        QTest::newRow("shared, no key pair yet")
            << shared << QJsonValue(with(sharedAnswer(collection()), QStringLiteral("keys"), QJsonValue::Null)) << true;
        // The permission may be missing, but if it is there it has to be a known one, as the next
        // row shows.
        QTest::newRow("shared, permission absent")
            << shared << QJsonValue(sharedAnswer(without(collection(), QStringLiteral("permission")))) << true;
        QTest::newRow("shared, unknown permission")
            << shared
            << QJsonValue(sharedAnswer(with(collection(), QStringLiteral("permission"), QStringLiteral("ADMIN"))))
            << false;
        // The user id has to have between 1 and 64 characters; this row and the two after it test
        // the edges.
        QTest::newRow("shared, empty user id")
            << shared << QJsonValue(with(sharedAnswer(collection()), QStringLiteral("userId"), QString())) << false;
        QTest::newRow("shared, user id of 64")
            << shared << QJsonValue(with(sharedAnswer(collection()), QStringLiteral("userId"), QString(64, u'u')))
            << true;
        QTest::newRow("shared, user id of 65")
            << shared << QJsonValue(with(sharedAnswer(collection()), QStringLiteral("userId"), QString(65, u'u')))
            << false;
        // The fault lies two levels down, in the seal of a collection, and still refuses the whole
        // answer.
        QTest::newRow("shared, seal without its tag")
            << shared
            << QJsonValue(
                   sharedAnswer(with(collection(), QStringLiteral("seal"), without(seal(), QStringLiteral("keyTag")))))
            << false;
        // Built from the otherwise complete shared item, which shows that key versions on the
        // collection and the seal do not make up for one missing on the item.
        QTest::newRow("shared, item without key version")
            << shared
            << QJsonValue(sharedAnswer(with(collection(), QStringLiteral("items"),
                                            QJsonArray{without(sharedItem(), QStringLiteral("keyVersion"))})))
            << false;

        // From here on, the operations have no required shape. The rows send null, text, an array,
        // a number and false in turn, and the result must carry each one through.
        QTest::newRow("logout takes anything")
            << Call([t](const Clients& c) { return c.api.logout(t); }) << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("email code takes anything")
            << Call([](const Clients& c) { return c.api.loginEmailCode(QStringLiteral("tk")); })
            << QJsonValue(QStringLiteral("sent")) << true;
        QTest::newRow("pin disable takes anything")
            << Call([t](const Clients& c) { return c.api.pinDisable(t); }) << QJsonValue(QJsonArray{1}) << true;
        QTest::newRow("delete shared item takes anything")
            << Call([t](const Clients& c) { return c.api.deleteSharedItem(t, kId, kId, 1); }) << QJsonValue(7) << true;
        QTest::newRow("hello disable takes anything")
            << Call([t](const Clients& c) { return c.hello.helloDisable(t); }) << QJsonValue(false) << true;
    }

    void checksAnswerShapes()
    {
        QFETCH(Call, call);
        QFETCH(QJsonValue, data);
        QFETCH(bool, accepted);

        ScriptedServer server;
        server.ok(data);
        const ApiResult result = run(server, call);
        QCOMPARE(result.ok, accepted);
        if (accepted) {
            // Accepted data must come back equal to what was sent. As the client removes unlisted
            // fields, an accepted row must not contain any.
            QCOMPARE(result.data, data);
        } else {
            // The status the server sent is not kept for refused data, which sets it apart from
            // failures the server itself reported.
            QCOMPARE(result.status, 0);
            QCOMPARE(result.code, QStringLiteral("bad_response"));
        }
    }

    void mapsFailuresToEngineErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        // Both this row and the next have status 0, so the code is what separates a lost
        // connection from an answer that could not be used.
        QTest::newRow("transport failure") << 0 << "network"
                                           << "network";
        QTest::newRow("unreadable answer") << 0 << "bad_response"
                                           << "error";
        // Status 429 outranks the code: "pin_locked" is passed over and the key is "rate_limited".
        QTest::newRow("rate limited, whatever the code") << 429 << "pin_locked"
                                                         << "rate_limited";
        QTest::newRow("code the interface explains") << 401 << "wrong_password"
                                                     << "wrong_password";
        QTest::newRow("another one") << 403 << "device_limit"
                                     << "device_limit";
        // Keys the engine decides itself are not taken from the server.
        QTest::newRow("engine's own key from the server") << 404 << "not_found"
                                                          << "error";
        // The server's "unauthorized" is not passed on as a key of its own; it ends as the general
        // "error".
        QTest::newRow("revoked session") << 401 << "unauthorized"
                                         << "error";
        QTest::newRow("case matters") << 401 << "WRONG_PASSWORD"
                                      << "error";
    }

    void mapsFailuresToEngineErrors()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, key);
        // The failure goes through the enum and back to text, so the row checks both conversions
        // together.
        QCOMPARE(toKey(engineErrorOf(ApiResult::failure(status, code))), key);
    }

    void errorKeysReadBack()
    {
        // A value added to the enum but not to the keys it parses would read back as nothing.
        for (int value = int(EngineError::Failed); value <= int(EngineError::Duplicate); ++value) {
            // The loop relies on Failed being the first value, Duplicate the last, and no gaps
            // between them. A value added after Duplicate is tested only once the bound is moved.
            const auto error = EngineError(value);
            // The key of Internal reads back as Failed, so that one distinction does not survive
            // the way through text.
            const EngineError expected = error == EngineError::Internal ? EngineError::Failed : error;
            QCOMPARE(parseEngineError(toKey(error)), std::optional(expected));
        }
        // An unknown key gives no value rather than falling back to Failed, which leaves that
        // choice to the caller.
        QCOMPARE(parseEngineError(u"no_such_key"), std::nullopt);
    }

    void dropsUnlistedFields()
    {
        const QString extra = QStringLiteral("extra");
        const QJsonObject item = with(itemRecord(), extra, 1);
        // Fits both shapes: must come back as a tombstone, without the record's fields.
        const QJsonObject deletedItem = with(itemRecord(), QStringLiteral("deleted"), true);
        // One server serves both halves of the test; the second answer is scripted after the first
        // call has finished.
        ScriptedServer server;
        server.ok(with(syncAnswer({item, deletedItem}), extra, 1));
        // Version 3 and revision 7 come from itemRecord(), which the deleted entry was made from,
        // not the 4 and 8 of tombstone().
        const QJsonObject asTombstone{{QStringLiteral("id"), kId},
                                      {QStringLiteral("version"), 3},
                                      {QStringLiteral("revision"), 7},
                                      {QStringLiteral("deleted"), true}};
        QCOMPARE(run(server, [](const Clients& c) { return c.api.sync(kToken, 0); }).object(),
                 syncAnswer({itemRecord(), asTombstone}));

        // The extra member is planted at five levels: the seal, the shared item, the collection,
        // the key pair and the answer itself. Cleaning the top level alone would not give the
        // expected result.
        QJsonObject nested = collection();
        nested.insert(QStringLiteral("seal"), with(seal(), extra, 1));
        nested.insert(QStringLiteral("items"), QJsonArray{with(sharedItem(), extra, 1)});
        QJsonObject answer = with(sharedAnswer(with(nested, extra, 1)), extra, 1);
        // value() returns a copy, so the changed key pair has to be inserted again to become part
        // of the answer.
        QJsonObject keys = with(answer.value(QStringLiteral("keys")).toObject(), extra, 1);
        answer.insert(QStringLiteral("keys"), keys);
        server.ok(answer);
        // The expected value is the answer from the plain builders, so a listed field lost along
        // with the extras would fail as well.
        QCOMPARE(run(server, [](const Clients& c) { return c.api.shared(kToken); }).object(),
                 sharedAnswer(collection()));
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "TestApiClient.moc"
