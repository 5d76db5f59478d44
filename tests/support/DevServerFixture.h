/*
 * Runs a server and its clients inside one test process and turns their coroutines into plain
 * blocking calls. The constructor creates the certificate authority, then the fetch that trusts
 * it, then the server, then the clients bound to the server's origin. Each request goes through
 * the same fetch object, whether it comes from a client or is built by hand in raw(). A restart
 * replaces the server and both clients but keeps the fetch, the settings and the data directory.
 */
#pragma once

#include "crypto/AccountKeys.h"
#include "crypto/Encoding.h"
#include "crypto/KeyHandle.h"
#include "engine/ApiClient.h"
#include "engine/ApiResult.h"
#include "server/DevCertificate.h"
#include "server/DevServer.h"
#include "server/Provisioner.h"
#include "tests/support/NetworkFetch.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tamrel::test {

// Runs a nested event loop until the task finishes. The server answers from this same process, so
// a wait that blocked the loop would never see its reply.
template <typename T> T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// What a client holds after the password step of a sign-in.
struct LoginOutcome
{
    // The login answer, or the prelogin answer if that step failed.
    engine::ApiResult result;
    // Default-constructed when prelogin failed. It is set even when the login itself was refused,
    // so check result.ok first.
    crypto::KeyHandle encKey;

    // A missing token gives an empty string, not an error.
    QString token() const { return result.object().value(QStringLiteral("token")).toString(); }
    QString deviceId() const { return result.object().value(QStringLiteral("deviceId")).toString(); }
};

// The client's password step: prelogin, key derivation with the answer, login.
inline LoginOutcome passwordLogin(const engine::ApiClient& api, const QString& email, const QString& password,
                                  const std::optional<QString>& deviceId = {}, bool replaceDevice = false)
{
    const engine::ApiResult prelogin = await(api.prelogin(email));
    // Without a prelogin answer there is no salt or cost to derive from, so no login request is
    // sent.
    if (!prelogin.ok)
        return {prelogin, {}};
    const QJsonObject params = prelogin.object().value(QStringLiteral("kdfParams")).toObject();
    crypto::AccountKeys keys = crypto::deriveKeys(
        password, crypto::base64ToBytes(prelogin.object().value(QStringLiteral("kdfSalt")).toString()),
        {params.value(QStringLiteral("memoryKib")).toDouble(), params.value(QStringLiteral("iterations")).toDouble(),
         params.value(QStringLiteral("parallelism")).toDouble()});
    engine::LoginRequest request;
    request.email = email;
    // Only the authentication hash goes into the request; the encryption key stays with the
    // caller.
    request.authHash = crypto::bytesToBase64(keys.authHash.view());
    request.deviceId = deviceId;
    request.deviceName = QStringLiteral("Tamrel — Linux");
    request.replaceDevice = replaceDevice;
    return {await(api.login(request)), keys.encKey};
}

// A development server in this process on a free loopback port, with a CA and data directory of its own
// and the test hooks on, and the real API clients talking to it over HTTPS. Event loop only.
class DevServerFixture
{
public:
    using Configure = std::function<void(server::ServerConfig&)>;
    using Tweak = std::function<void(server::NewAccount&)>;

    explicit DevServerFixture(const Configure& configure = {})
    {
        const QString caDir = m_dir.filePath(QStringLiteral("ca"));
        server::createCertificateAuthority(caDir);
        m_config.listenAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system pick a free port, so the origin is known only once the server has
        // started.
        m_config.port = 0;
        m_config.dataDir = m_dir.filePath(QStringLiteral("data"));
        m_config.caDir = caDir;
        m_config.testHooks = true;
        if (configure)
            configure(m_config);
        // Reads ca.pem, so the authority must already have been created above.
        m_fetch =
            std::make_unique<NetworkFetch>(QSslCertificate::fromPath(QDir(caDir).filePath(QStringLiteral("ca.pem"))));
        start();
    }

    // The same data directory and settings in a new server (and on a new port).
    void restart()
    {
        // Destroys the old server before start() builds the next one; otherwise both would exist
        // at once over the same data directory. References taken earlier from server(), api() or
        // hello() are invalid afterwards.
        m_server.reset();
        start();
    }

    server::DevServer& server() { return *m_server; }
    server::Provisioner provisioner() { return server::Provisioner(m_server->database()); }
    QString dataDir() const { return m_config.dataDir; }
    QString caDir() const { return m_config.caDir; }
    QString origin() const { return m_server->origin(); }
    engine::FetchFunction fetch() const { return m_fetch->function(); }
    const engine::ApiClient& api() const { return *m_api; }
    const engine::HelloApiClient& hello() const { return *m_hello; }

    static QString password() { return QStringLiteral("correct horse battery staple"); }

    // An account at the smallest key-derivation cost, with a key pair.
    server::ProvisionedAccount addAccount(const QString& email, const Tweak& tweak = {})
    {
        // The tweak runs after these defaults and can override any of them. An account given
        // another password there no longer matches password().
        server::NewAccount options;
        options.email = email;
        options.password = password();
        options.kdf = {19456, 2, 1};
        if (tweak)
            tweak(options);
        return provisioner().createAccount(options);
    }

    LoginOutcome login(const QString& email, const QString& password, const std::optional<QString>& deviceId = {},
                       bool replaceDevice = false)
    {
        return passwordLogin(*m_api, email, password, deviceId, replaceDevice);
    }

    // A request outside the client's operations: test hooks, envelopes of malformed requests.
    engine::FetchResponse raw(const QString& method, const QString& path, const std::optional<QByteArray>& body = {},
                              const QString& token = {})
    {
        engine::FetchRequest request{method, m_server->origin() + path, {}, body};
        // Tests for presence, not content: an empty body still gets the header.
        if (body)
            request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
        if (!token.isEmpty())
            request.headers.append({QByteArrayLiteral("authorization"), (QStringLiteral("Bearer ") + token).toUtf8()});
        return await(m_fetch->function()(request));
    }

    // Arms one fault (see server/TestHooks.h); fails the test if the hook refuses it.
    void armFault(const QJsonObject& fault)
    {
        // QVERIFY2 returns from this helper on failure, not from the calling test, and needs a
        // void function.
        const engine::FetchResponse answer =
            raw(QStringLiteral("POST"), QStringLiteral("/__test/faults"), QJsonDocument(fault).toJson());
        QVERIFY2(answer.status == 200, answer.body.constData());
    }

    void advanceClock(qint64 ms)
    {
        // Moves the clock by a relative amount: advanceClock(60000) posts advanceMs 60000.
        const engine::FetchResponse answer =
            raw(QStringLiteral("POST"), QStringLiteral("/__test/clock"),
                QJsonDocument(QJsonObject{{QStringLiteral("advanceMs"), ms}}).toJson());
        QVERIFY2(answer.status == 200, answer.body.constData());
    }

private:
    void start()
    {
        m_server = std::make_unique<server::DevServer>(m_config);
        // Must come before origin() is read for the clients, which are built with that address and
        // so have to be remade for each new port.
        m_server->start();
        m_api = std::make_unique<engine::ApiClient>(m_server->origin(), m_fetch->function());
        m_hello = std::make_unique<engine::HelloApiClient>(m_server->origin(), m_fetch->function());
    }

    // Declared first so that it is destroyed last: the clients go, then the server, then the
    // fetch, and only then is the directory removed.
    QTemporaryDir m_dir;
    server::ServerConfig m_config;
    std::unique_ptr<NetworkFetch> m_fetch;
    std::unique_ptr<server::DevServer> m_server;
    std::unique_ptr<engine::ApiClient> m_api;
    std::unique_ptr<engine::HelloApiClient> m_hello;
};

} // namespace tamrel::test
