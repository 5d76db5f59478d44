// Requests the server refuses on their head alone, over raw TLS connections: the body is never sent, so an
// answer proves that it was not waited for. Also the modes of the files the server keeps.

#include "crypto/Identifiers.h"
#include "tests/support/DevServerFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTest>
#include <QUrl>

#include <optional>
#include <sys/stat.h>

using namespace tamrel;
using test::DevServerFixture;

namespace {

constexpr qint64 kSmallLimit = 4096;

struct Answer
{
    int status = 0;
    QByteArray head;
    QJsonObject envelope;

    QString code() const
    {
        return envelope.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString();
    }
};

// Runs the event loop (the server shares this thread) until `done` or the timeout.
template <typename Done> bool spinUntil(Done done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// One keep-alive HTTPS connection to the fixture's server, written and read byte by byte.
class RawConnection
{
public:
    explicit RawConnection(const DevServerFixture& fixture)
    {
        const QUrl origin(fixture.origin());
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(QDir(fixture.caDir()).filePath(QStringLiteral("ca.pem"))));
        m_socket.setSslConfiguration(ssl);
        m_socket.connectToHostEncrypted(origin.host(), quint16(origin.port()));
    }

    bool encrypted()
    {
        return spinUntil([this] { return m_socket.isEncrypted(); }, 5000);
    }
    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // The next whole answer, or nullopt when none has come within `timeoutMs`.
    std::optional<Answer> answer(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            m_buffer += m_socket.readAll();
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                Answer answer;
                answer.head = m_buffer.left(end);
                const qsizetype length = lengthOf(answer.head);
                if (m_buffer.size() >= end + 4 + length) {
                    answer.status = answer.head.mid(9, 3).toInt();
                    answer.envelope = QJsonDocument::fromJson(m_buffer.mid(end + 4, length)).object();
                    m_buffer.remove(0, end + 4 + length);
                    return answer;
                }
            }
            if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            QTest::qWait(5);
        }
    }

    bool closedByServer()
    {
        return spinUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    }

private:
    static qsizetype lengthOf(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        }
        return 0;
    }

    QSslSocket m_socket;
    QByteArray m_buffer;
};

QByteArray head(const QString& method, const QString& path, const QString& token, qint64 length,
                const QByteArray& extra = {})
{
    QByteArray text = method.toLatin1() + ' ' + path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                      "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
    if (!token.isEmpty())
        text += "Authorization: Bearer " + token.toLatin1() + "\r\n";
    return text + extra + "\r\n";
}

// A JSON body of exactly `length` bytes.
QByteArray padded(const QByteArray& json, qint64 length)
{
    return json + QByteArray(length - json.size(), ' ');
}

mode_t modeOf(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

class TestDevServerRequestLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedBeforeTheBody_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token"); // "valid", "bogus" or empty
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("smallLimit");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString item = QStringLiteral("/api/vault/items/") + crypto::newItemId();
        const QString post = QStringLiteral("POST");
        const QString login = QStringLiteral("/api/desktop/login");
        QTest::newRow("50 MB to sign in, default limit")
            << post << login << QString() << qint64(50'000'000) << QByteArray() << false << 413
            << QStringLiteral("payload_too_large");
        QTest::newRow("one byte over the limit, signed in")
            << QStringLiteral("PUT") << item << QStringLiteral("valid") << kSmallLimit + 1 << QByteArray() << true
            << 413 << QStringLiteral("payload_too_large");
        QTest::newRow("item write with a bogus token")
            << QStringLiteral("PUT") << item << QStringLiteral("bogus") << qint64(1000) << QByteArray() << true << 401
            << QStringLiteral("unauthorized");
        QTest::newRow("PIN unlock without a token")
            << post << QStringLiteral("/api/pin/unlock") << QString() << qint64(100) << QByteArray() << true << 401
            << QStringLiteral("unauthorized");
        QTest::newRow("hello setup with a bogus token")
            << post << QStringLiteral("/api/desktop/hello/setup") << QStringLiteral("bogus") << qint64(100)
            << QByteArray() << true << 401 << QStringLiteral("unauthorized");
        QTest::newRow("body of unknown length")
            << post << login << QString() << qint64(10) << QByteArray("Transfer-Encoding: chunked\r\n") << true << 411
            << QStringLiteral("length_required");
    }

    // The answer comes without a byte of the body, as a failure envelope, and the connection is closed.
    void refusedBeforeTheBody()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(qint64, length);
        QFETCH(QByteArray, extra);
        QFETCH(bool, smallLimit);
        QFETCH(int, status);
        QFETCH(QString, code);
        DevServerFixture fixture([smallLimit](server::ServerConfig& config) {
            if (smallLimit)
                config.maxBodyBytes = kSmallLimit;
        });
        if (token == QStringLiteral("valid")) {
            fixture.addAccount(QStringLiteral("amal@example.com"));
            token = fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password()).token();
            QVERIFY(!token.isEmpty());
        }

        RawConnection connection(fixture);
        QVERIFY(connection.encrypted());
        connection.send(head(method, path, token, length, extra));
        const std::optional<Answer> answer = connection.answer(5000);
        QVERIFY2(answer, "no answer before the body");
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->envelope.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(answer->code(), code);
        QVERIFY(answer->head.toLower().contains("connection: close"));
        QVERIFY(connection.closedByServer());
    }

    // Requests that pass keep their body, and the server follows the connection from one request to the
    // next: a refusal still comes on time after bodies that were let through.
    void acceptedRequestsAreFollowedOnOneConnection()
    {
        DevServerFixture fixture([](server::ServerConfig& config) { config.maxBodyBytes = kSmallLimit; });
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const QString token = fixture.login(QStringLiteral("amal@example.com"), DevServerFixture::password()).token();
        const QString item = QStringLiteral("/api/vault/items/") + crypto::newItemId();
        RawConnection connection(fixture);
        QVERIFY(connection.encrypted());

        // A body exactly at the limit, to a route that needs no token (a bogus one is no reason to refuse).
        connection.send(head(QStringLiteral("POST"), QStringLiteral("/api/desktop/prelogin"), QStringLiteral("bogus"),
                             kSmallLimit));
        QVERIFY2(!connection.answer(300), "answered before the body");
        connection.send(padded(R"({"email":"amal@example.com"})", kSmallLimit));
        std::optional<Answer> answer = connection.answer(5000);
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);

        // A signed-in write reaches its handler (which refuses the content), and a refusal after it comes on
        // time: the guard has followed the body.
        connection.send(head(QStringLiteral("PUT"), item, token, 5) + "{nope");
        answer = connection.answer(5000);
        QVERIFY(answer);
        QCOMPARE(answer->status, 400);
        QCOMPARE(answer->code(), QStringLiteral("bad_request"));
        connection.send(head(QStringLiteral("PUT"), item, QStringLiteral("bogus"), 1000));
        answer = connection.answer(5000);
        QVERIFY(answer);
        QCOMPARE(answer->status, 401);
        QVERIFY(connection.closedByServer());
    }

    // The database holds verifiers and sealed keys: ours alone, journal files included, even when an older
    // version left it readable.
    void databaseFilesArePrivate()
    {
        DevServerFixture fixture;
        fixture.addAccount(QStringLiteral("amal@example.com"));
        const QString database = QDir(fixture.dataDir()).filePath(QStringLiteral("tamrel-devserver.sqlite"));
        const QStringList files =
            QDir(fixture.dataDir()).entryList({QStringLiteral("tamrel-devserver.sqlite*")}, QDir::Files);
        QVERIFY(files.contains(QStringLiteral("tamrel-devserver.sqlite")));
        for (const QString& file : files)
            QCOMPARE(modeOf(QDir(fixture.dataDir()).filePath(file)), mode_t(0600));

        QVERIFY(QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
        fixture.restart();
        QCOMPARE(modeOf(database), mode_t(0600));
    }
};

QTEST_GUILESS_MAIN(TestDevServerRequestLimits)
#include "TestDevServerRequestLimits.moc"
