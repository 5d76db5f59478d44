// The page's secure store and hello record over the host commands and the real Secret Service.

#include "bridge/DesktopHelloProvider.h"
#include "bridge/SecureStoreAdapter.h"
#include "tests/ui/CaughtError.h"
#include "tests/ui/HostFixture.h"

#include <QTest>

#include <qcoro/qcorotask.h>

using tamrel::bridge::DesktopHelloProvider;
using tamrel::bridge::SecureStoreAdapter;
using tamrel::crypto::HelloBlob;
using tamrel::crypto::PinBlob;
using tamrel::engine::StoredSession;
using tamrel::test::errorOf;
using tamrel::test::storeFailureOf;

namespace {

// Both ids are lower-case UUIDs. The case matters: tests ask for kDeviceA.toUpper() and expect the
// PIN record not to match while the hello record does.
const QString kDeviceA = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kDeviceB = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
// The token shape that loads: "tmd_" and 43 characters. The session rows below change the length
// by one or the prefix and expect nothing back.
const QString kToken = QStringLiteral("tmd_") + QString(43, u'x');

// extra is pasted straight after the device id's closing quote, so it must bring its own leading
// comma, as in ,"hasPin":true.
QString sessionJson(const QString& token, const QString& extra = {})
{
    return QStringLiteral("{\"token\":\"%1\",\"email\":\"a@b.c\",\"deviceId\":\"%2\"%3}").arg(token, kDeviceA, extra);
}

// The byte arrays have different fillers, so a pinSalt or ciphertext read back from another field
// would not compare equal.
PinBlob pinFor(const QString& deviceId)
{
    return {deviceId, QByteArray(16, '\1'), QByteArray(12, '\2'), QByteArray(32, '\3'), QByteArray(16, '\4')};
}

// Builds the stored text without saveBlob, so a test can plant records the provider should not
// load. Twelve and eleven iv bytes both give 16 Base64 characters (the latter with one "="), so
// the text length is the same and the decoded length differs.
QString helloJson(const QString& deviceId, int ivBytes = 12)
{
    return QStringLiteral("{\"deviceId\":\"%1\",\"iv\":\"%2\",\"ciphertext\":\"%3\",\"tag\":\"%4\"}")
        .arg(deviceId, QString::fromLatin1(QByteArray(ivBytes, 'i').toBase64()),
             QString::fromLatin1(QByteArray(32, 'c').toBase64()), QString::fromLatin1(QByteArray(16, 't').toBase64()));
}

} // namespace

// The tests look at the store from two sides: through the typed calls of the adapter and the
// provider, and through raw store_get and store_set calls in entry() and putEntry(). That
// separates what was written from what is accepted on reading. The shared state is the three
// entries "session", "pin" and "hello", which init() clears.
class TestSecureStoreAdapter : public QObject
{
    Q_OBJECT

    tamrel::test::HostFixture m_host{QStringLiteral("adapter")};
    // Built after m_host and destroyed before it, as member order dictates, so the bridge outlives
    // both objects that use it.
    SecureStoreAdapter m_store{m_host.bridge};
    DesktopHelloProvider m_hello{m_host.bridge, QStringLiteral("https://vault.test")};

    // The entry as the host holds it: its text, or null.
    QJsonValue entry(const QString& key)
    {
        // waitFor runs a nested event loop until the call has answered, which lets a plain slot
        // use the asynchronous bridge.
        return QCoro::waitFor(m_host.bridge.call(QStringLiteral("store_get"), {{QStringLiteral("key"), key}})).value;
    }
    void putEntry(const QString& key, const QString& value)
    {
        const auto result = QCoro::waitFor(m_host.bridge.call(
            QStringLiteral("store_set"), {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}}));
        // On failure the macro records it and returns from this helper alone; the calling test
        // goes on.
        QVERIFY2(result.ok, qPrintable(result.error));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so a row never sees the
    // record of the one before. Deleting a key that is already gone has to answer ok as well.
    void init()
    {
        for (const QString& key : {QStringLiteral("session"), QStringLiteral("pin"), QStringLiteral("hello")})
            QVERIFY(
                QCoro::waitFor(m_host.bridge.call(QStringLiteral("store_delete"), {{QStringLiteral("key"), key}})).ok);
    }
    // The entries live in the Secret Service, not in this process, so the last test's records are
    // removed too.
    void cleanupTestCase() { init(); }

    void sessionRoundTrip()
    {
        QVERIFY(!QCoro::waitFor(m_store.loadSession()));
        // The non-ASCII letter shows that the email is stored as the character itself, not as an
        // escape.
        const StoredSession session{kToken, QStringLiteral("ü@example.com"), kDeviceA};
        QCoro::waitFor(m_store.saveSession(session));
        // Fields in their fixed order.
        QCOMPARE(
            entry(QStringLiteral("session")).toString(),
            QStringLiteral("{\"token\":\"%1\",\"email\":\"ü@example.com\",\"deviceId\":\"%2\"}").arg(kToken, kDeviceA));
        QCOMPARE(QCoro::waitFor(m_store.loadSession()), std::optional<StoredSession>(session));
    }

    void unreadableSessionIsAbsent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("42 characters after the prefix") << sessionJson(QStringLiteral("tmd_") + QString(42, u'x'));
        QTest::newRow("44 characters after the prefix") << sessionJson(QStringLiteral("tmd_") + QString(44, u'x'));
        QTest::newRow("mobile prefix") << sessionJson(QStringLiteral("tmm_") + QString(43, u'x'));
        // Well-formed JSON with all the right fields, yet one unknown field is enough for the
        // whole record to be refused.
        QTest::newRow("extra field") << sessionJson(kToken, QStringLiteral(",\"hasPin\":true"));
        QTest::newRow("not JSON") << QStringLiteral("session");
        QTest::newRow("array") << QStringLiteral("[]");
        // Written out by hand because sessionJson always puts in kDeviceA.
        QTest::newRow("device id not a UUID")
            << QStringLiteral("{\"token\":\"%1\",\"email\":\"a@b.c\",\"deviceId\":\"device\"}").arg(kToken);
    }

    void unreadableSessionIsAbsent()
    {
        QFETCH(QString, stored);
        putEntry(QStringLiteral("session"), stored);
        QVERIFY(!QCoro::waitFor(m_store.loadSession()));
        // Reading never removes it.
        QCOMPARE(entry(QStringLiteral("session")).toString(), stored);
    }

    // The PIN record matches its device id exactly, letter case included. A request for another
    // device neither loads nor deletes it.
    void pinBelongsToItsDevice()
    {
        QCoro::waitFor(m_store.savePin(pinFor(kDeviceA)));
        QVERIFY(!QCoro::waitFor(m_store.loadPin(kDeviceB)));
        QVERIFY(!QCoro::waitFor(m_store.loadPin(kDeviceA.toUpper())));
        const auto loaded = QCoro::waitFor(m_store.loadPin(kDeviceA));
        QVERIFY(loaded);
        QCOMPARE(loaded->pinSalt, pinFor(kDeviceA).pinSalt);
        QCOMPARE(loaded->ciphertext, pinFor(kDeviceA).ciphertext);

        QCoro::waitFor(m_store.deletePin(kDeviceB));
        // Asks for the raw entry, because loadPin(kDeviceB) finds nothing whether the record is
        // gone or just belongs to kDeviceA.
        QVERIFY(entry(QStringLiteral("pin")).isString());
        QCoro::waitFor(m_store.deletePin(kDeviceA));
        QVERIFY(entry(QStringLiteral("pin")).isNull());
    }

    void unreadablePinIsRemovedForAnyDevice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << QStringLiteral("pin record");
        // "!" is outside the Base64 alphabet, so pinSalt cannot be decoded. The record still names
        // kDeviceA, and the test deletes it in the name of kDeviceB.
        QTest::newRow("bad Base64")
            << QStringLiteral("{\"deviceId\":\"%1\",\"pinSalt\":\"!!\",\"iv\":\"AA==\",\"ciphertext\":\"AA==\","
                              "\"tag\":\"AA==\"}")
                   .arg(kDeviceA);
    }

    void unreadablePinIsRemovedForAnyDevice()
    {
        QFETCH(QString, stored);
        putEntry(QStringLiteral("pin"), stored);
        QVERIFY(!QCoro::waitFor(m_store.loadPin(kDeviceA)));
        QVERIFY(entry(QStringLiteral("pin")).isString());
        // Loading left the broken entry in place; deleting takes it away whichever device asks,
        // unlike a readable record of another device.
        QCoro::waitFor(m_store.deletePin(kDeviceB));
        QVERIFY(entry(QStringLiteral("pin")).isNull());
    }

    // Two scopes of clearing: clearSession() removes the session and leaves the PIN, clear()
    // removes both. The hello record survives either.
    void clearKeepsTheHelloEntry()
    {
        QCoro::waitFor(m_store.saveSession({kToken, QStringLiteral("a@b.c"), kDeviceA}));
        QCoro::waitFor(m_store.savePin(pinFor(kDeviceA)));
        putEntry(QStringLiteral("hello"), helloJson(kDeviceA));

        QVERIFY(m_store.offersClearSession());
        QCoro::waitFor(m_store.clearSession());
        QVERIFY(entry(QStringLiteral("session")).isNull());
        QVERIFY(entry(QStringLiteral("pin")).isString());

        // clearSession() has just removed the session, so it is saved again; otherwise the null
        // check after clear() would prove nothing.
        QCoro::waitFor(m_store.saveSession({kToken, QStringLiteral("a@b.c"), kDeviceA}));
        QCoro::waitFor(m_store.clear());
        QVERIFY(entry(QStringLiteral("session")).isNull());
        QVERIFY(entry(QStringLiteral("pin")).isNull());
        QVERIFY(entry(QStringLiteral("hello")).isString());
    }

    void storeFailuresReachTheCaller()
    {
        // A host without the store commands: every call fails, and the adapter says so instead of "absent",
        // as the store error the engine catches, naming the command that failed.
        tamrel::host::HostCommands empty;
        tamrel::host::HostEvents events;
        tamrel::host::HttpBridge http;
        tamrel::bridge::HostBridge bridge(empty, events, http);
        SecureStoreAdapter store(bridge);
        QCOMPARE(storeFailureOf(store.loadSession()), QStringLiteral("store_get"));
        QCOMPARE(storeFailureOf(store.saveSession({kToken, QStringLiteral("a@b.c"), kDeviceA})),
                 QStringLiteral("store_set"));
        QCOMPARE(storeFailureOf(store.loadPin(kDeviceA)), QStringLiteral("store_get"));
        QCOMPARE(storeFailureOf(store.savePin(pinFor(kDeviceA))), QStringLiteral("store_set"));
        // Fails at store_get, not store_delete: the record is read first to learn whose it is.
        QCOMPARE(storeFailureOf(store.deletePin(kDeviceA)), QStringLiteral("store_get"));
        QCOMPARE(storeFailureOf(store.clear()), QStringLiteral("store_delete"));
        QCOMPARE(storeFailureOf(store.clearSession()), QStringLiteral("store_delete"));
        // The host's own text stays with it, for the log.
        QVERIFY(!errorOf(store.clear()).value_or(QString()).isEmpty());
        // The hello record's failures are store errors too; the platform key maps its failures to
        // "unavailable" instead.
        DesktopHelloProvider hello(bridge, QStringLiteral("https://vault.test"));
        QCOMPARE(storeFailureOf(hello.loadBlob(kDeviceA)), QStringLiteral("store_get"));
        QCOMPARE(
            storeFailureOf(hello.saveBlob({kDeviceA, QByteArray(12, 'i'), QByteArray(32, 'c'), QByteArray(16, 't')})),
            QStringLiteral("store_set"));
        // Takes no device id and reads nothing first, so the delete itself is the command that
        // fails.
        QCOMPARE(storeFailureOf(hello.deleteBlob()), QStringLiteral("store_delete"));
        QCOMPARE(QCoro::waitFor(hello.available()), false);
        QVERIFY(!QCoro::waitFor(hello.sign(QByteArray("challenge"))));
    }

    void helloKeyIsUnavailable()
    {
        QCOMPARE(QCoro::waitFor(m_hello.available()), false);
        QCOMPARE(QCoro::waitFor(m_hello.createKey()), false);
        // Asked again because a failed createKey() must not change the answer.
        QCOMPARE(QCoro::waitFor(m_hello.available()), false);
        QVERIFY(!QCoro::waitFor(m_hello.sign(m_hello.challenge(kDeviceA))));
        QVERIFY(!QCoro::waitFor(m_hello.sign(QByteArray())));
        // None of the failed attempts may leave a hello record behind.
        QVERIFY(entry(QStringLiteral("hello")).isNull());
    }

    void helloRecord_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("loads");
        QTest::newRow("same device") << helloJson(kDeviceA) << kDeviceA << true;
        // Unlike the PIN record, the requested id may come in upper case. The stored id may not:
        // the next row asks with the very text that is stored and still gets nothing.
        QTest::newRow("requested in upper case") << helloJson(kDeviceA) << kDeviceA.toUpper() << true;
        QTest::newRow("stored in upper case") << helloJson(kDeviceA.toUpper()) << kDeviceA.toUpper() << false;
        QTest::newRow("other device") << helloJson(kDeviceA) << kDeviceB << false;
        QTest::newRow("11-byte iv") << helloJson(kDeviceA, 11) << kDeviceA << false;
        QTest::newRow("not JSON") << QStringLiteral("hello") << kDeviceA << false;
    }

    void helloRecord()
    {
        QFETCH(QString, stored);
        QFETCH(QString, requested);
        QFETCH(bool, loads);
        putEntry(QStringLiteral("hello"), stored);
        const auto blob = QCoro::waitFor(m_hello.loadBlob(requested));
        QCOMPARE(blob.has_value(), loads);
        if (loads) {
            // Holds for the upper-case request too: the blob carries the stored lower-case id, not
            // the text asked for.
            QCOMPARE(blob->deviceId, kDeviceA);
            QCOMPARE(blob->iv, QByteArray(12, 'i'));
        }
    }

    void helloRecordRoundTrip()
    {
        // The escapes are octal, so the fillers are the bytes 7, 8 and 9.
        const HelloBlob blob{kDeviceA, QByteArray(12, '\7'), QByteArray(32, '\10'), QByteArray(16, '\11')};
        QCoro::waitFor(m_hello.saveBlob(blob));
        const auto loaded = QCoro::waitFor(m_hello.loadBlob(kDeviceA));
        QVERIFY(loaded);
        QCOMPARE(loaded->tag, blob.tag);
        QCoro::waitFor(m_hello.deleteBlob());
        QVERIFY(entry(QStringLiteral("hello")).isNull());
    }
};

// A QCoreApplication is enough: waitFor needs an event loop, and no widget is made.
QTEST_GUILESS_MAIN(TestSecureStoreAdapter)
#include "TestSecureStoreAdapter.moc"
