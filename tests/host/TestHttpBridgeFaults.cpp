// The HTTP bridge against the development server's fault hooks: a connection that closes before the answer
// fails the request, and the server sees that request once, never a copy sent again by the HTTP layer.

#include "crypto/Encoding.h"
#include "crypto/Random.h"
#include "host/HttpBridge.h"
#include "tests/support/DevServerFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

using namespace tamrel;
using test::await;
using test::DevServerFixture;

namespace {

// 32 random bytes in Base64. Every call gives a new value, so two proofs do not match each other,
// which the PIN test uses to get a wrong one.
QString randomProof()
{
    return crypto::bytesToBase64(crypto::randomPublicBytes(32));
}

// Builds the JSON for storing an item. Nothing in these tests decrypts it, so random bytes take
// the place of the sealed fields. A baseVersion of 0 is used for an item that is not on the server
// yet.
QByteArray sealedItemBody(qint64 baseVersion)
{
    const auto bytes = [](int count) {
        return crypto::bytesToBase64(crypto::randomPublicBytes(count));
    };
    const QJsonObject body{{QStringLiteral("ciphertext"), bytes(40)},   {QStringLiteral("iv"), bytes(12)},
                           {QStringLiteral("tag"), bytes(16)},          {QStringLiteral("encryptedName"), bytes(8)},
                           {QStringLiteral("nameIv"), bytes(12)},       {QStringLiteral("nameTag"), bytes(16)},
                           {QStringLiteral("baseVersion"), baseVersion}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

// Every test gets a fresh server, account and bridge. Requests under test go through m_bridge,
// while setup and checks of the server's state use the fixture's own API client, so looking at the
// result does not disturb the bridge's connections.
class TestHttpBridgeFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<host::HttpBridge> m_bridge;
    QString m_token;

    // Waits like perform() in the other test, but reports a timeout as an ordinary failed response
    // with reason Other, so a comparison with OutcomeUnknown or with a status fails cleanly.
    host::HttpBridge::Response send(const QString& method, const QString& path, std::optional<QByteArray> body = {})
    {
        QList<std::pair<QByteArray, QByteArray>> headers{{"authorization", "Bearer " + m_token.toLatin1()}};
        // Has to look at the body before it is moved into the request below.
        if (body)
            headers.append(std::pair<QByteArray, QByteArray>("content-type", "application/json"));
        std::optional<host::HttpBridge::Response> response;
        m_bridge->send({method, m_fixture->origin() + path, headers, std::move(body)},
                       [&response](host::HttpBridge::Response answer) { response = std::move(answer); });
        if (!QTest::qWaitFor([&response] { return response.has_value(); }, 20000))
            return {true, 0, {}, QStringLiteral("no answer in time"), host::TransportFailure::Other};
        return *response;
    }

    // Makes the server close the connection on one request with this method and path. The path is
    // given without a query: the DELETE test arms the bare path and sends "?baseVersion=1".
    void armClose(const QString& method, const QString& path)
    {
        m_fixture->armFault({{QStringLiteral("kind"), QStringLiteral("close")},
                             {QStringLiteral("path"), path},
                             {QStringLiteral("method"), method}});
    }

    QStringList itemIds()
    {
        QStringList ids;
        const engine::ApiResult items = await(m_fixture->api().items(m_token));
        for (const QJsonValue& item : items.object().value(QStringLiteral("items")).toArray())
            ids.append(item.toObject().value(QStringLiteral("id")).toString());
        return ids;
    }

private Q_SLOTS:
    // The order matters: the account must exist before the login, and the bridge needs the origin
    // and the authority file of the fixture that was just started.
    void init()
    {
        m_fixture = std::make_unique<DevServerFixture>();
        m_fixture->addAccount(QStringLiteral("amal@example.com"));
        m_token = m_fixture->login(QStringLiteral("amal@example.com"), DevServerFixture::password()).token();
        QVERIFY(!m_token.isEmpty());
        QFile ca(QDir(m_fixture->caDir()).filePath(QStringLiteral("ca.pem")));
        QVERIFY(ca.open(QIODevice::ReadOnly));
        m_bridge = std::make_unique<host::HttpBridge>(m_fixture->origin(), ca.readAll());
    }

    void cleanup()
    {
        // The bridge goes first, so its connections end while the server still exists.
        m_bridge.reset();
        m_fixture.reset();
    }

    // Each case: the dropped request fails with an unknown outcome (it left in full) and changes nothing on the
    // server; the same request sent again afterwards succeeds, so the one armed fault was used up by the first.
    void droppedPutIsNotSentAgain()
    {
        // The client chooses the item's id, and it goes straight into the URL, hence no braces.
        const QString path = QStringLiteral("/api/vault/items/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        armClose(QStringLiteral("PUT"), path);
        const host::HttpBridge::Response dropped = send(QStringLiteral("PUT"), path, sealedItemBody(0));
        QVERIFY(dropped.transportFailed);
        QCOMPARE(dropped.failure, host::TransportFailure::OutcomeUnknown);
        // The fault is spent on the first request, so a copy sent again unseen would have been
        // accepted and the item would be listed here.
        QVERIFY(itemIds().isEmpty());

        // Base version 0 is still right, because the dropped request stored nothing.
        const host::HttpBridge::Response again = send(QStringLiteral("PUT"), path, sealedItemBody(0));
        QCOMPARE(again.status, 200);
        QCOMPARE(itemIds().size(), 1);
    }

    void droppedDeleteIsNotSentAgain()
    {
        const QString path = QStringLiteral("/api/vault/items/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Stores the item that is to be deleted; the DELETE below then names version 1 as its
        // base.
        QCOMPARE(send(QStringLiteral("PUT"), path, sealedItemBody(0)).status, 200);
        armClose(QStringLiteral("DELETE"), path);
        const host::HttpBridge::Response dropped =
            send(QStringLiteral("DELETE"), path + QStringLiteral("?baseVersion=1"));
        QVERIFY(dropped.transportFailed);
        QCOMPARE(dropped.failure, host::TransportFailure::OutcomeUnknown);
        // The item is still there, so no hidden second DELETE got through.
        QCOMPARE(itemIds().size(), 1);

        QCOMPARE(send(QStringLiteral("DELETE"), path + QStringLiteral("?baseVersion=1")).status, 200);
        QVERIFY(itemIds().isEmpty());
    }

    // A wrong PIN sent twice would use up two of the five attempts.
    void droppedPinUnlockIsNotSentAgain()
    {
        // Setting a PIN takes proof of the password, so its hash is derived with the salt and
        // parameters from the account's key record.
        const engine::ApiResult record = await(m_fixture->api().vaultKey(m_token));
        const QJsonObject params = record.object().value(QStringLiteral("kdfParams")).toObject();
        const crypto::AccountKeys keys =
            crypto::deriveKeys(DevServerFixture::password(),
                               crypto::base64ToBytes(record.object().value(QStringLiteral("kdfSalt")).toString()),
                               {params.value(QStringLiteral("memoryKib")).toDouble(),
                                params.value(QStringLiteral("iterations")).toDouble(),
                                params.value(QStringLiteral("parallelism")).toDouble()});
        QVERIFY(
            await(m_fixture->api().pinSetup(m_token, crypto::bytesToBase64(keys.authHash.view()), randomProof())).ok);

        const QString path = QStringLiteral("/api/pin/unlock");
        const QByteArray wrongPin =
            QJsonDocument(QJsonObject{{QStringLiteral("pinAuth"), randomProof()}}).toJson(QJsonDocument::Compact);
        // Armed only after the PIN has been set up, right before the request it is meant for.
        armClose(QStringLiteral("POST"), path);
        const host::HttpBridge::Response dropped = send(QStringLiteral("POST"), path, wrongPin);
        QVERIFY(dropped.transportFailed);
        QCOMPARE(dropped.failure, host::TransportFailure::OutcomeUnknown);

        const host::HttpBridge::Response counted = send(QStringLiteral("POST"), path, wrongPin);
        QCOMPARE(counted.status, 403);
        const QJsonObject error =
            QJsonDocument::fromJson(counted.body).object().value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), QStringLiteral("invalid_pin"));
        // Five attempts minus the one counted here leaves 4. Had the dropped request been sent
        // again, that copy would have used one more and the server would answer 3.
        QCOMPARE(error.value(QStringLiteral("attemptsLeft")).toInt(), 4);
    }

    // A read on the connection an earlier read left open, which the server closes without answering, is
    // answered from a new connection; the writes around it still go out once each.
    void readLostOnAKeptConnectionIsAnswered()
    {
        // Leaves the open connection that the next read will use.
        QCOMPARE(send(QStringLiteral("GET"), QStringLiteral("/api/vault/folders")).status, 200);
        // Only one request is hit by the fault, so the second try on a new connection gets
        // through.
        armClose(QStringLiteral("GET"), QStringLiteral("/api/vault/items"));
        const host::HttpBridge::Response items = send(QStringLiteral("GET"), QStringLiteral("/api/vault/items"));
        QVERIFY2(!items.transportFailed, qPrintable(items.error));
        QCOMPARE(items.status, 200);

        const QString path = QStringLiteral("/api/vault/items/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        armClose(QStringLiteral("PUT"), path);
        // The same kind of loss on a write is not made good, even right after a read that was.
        QVERIFY(send(QStringLiteral("PUT"), path, sealedItemBody(0)).transportFailed);
        // The last part of the path is the item's id; finding it in the list would mean that the
        // PUT had been repeated.
        QVERIFY(!itemIds().contains(path.section(u'/', -1)));
    }
};

QTEST_GUILESS_MAIN(TestHttpBridgeFaults)
#include "TestHttpBridgeFaults.moc"
