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
LoginOutcome passwordLogin(const engine::ApiClient& api, const QString& email, const QString& password,
                           const std::optional<QString>& deviceId = {}, bool replaceDevice = false);

// A development server in this process on a free loopback port, with a CA and data directory of its own
// and the test hooks on, and the real API clients talking to it over HTTPS. Event loop only.
class DevServerFixture
{
public:
    using Configure = std::function<void(server::ServerConfig&)>;
    using Tweak = std::function<void(server::NewAccount&)>;

    explicit DevServerFixture(const Configure& configure = {});
    ~DevServerFixture();

    // The same data directory and settings in a new server (and on a new port).
    void restart();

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
    server::ProvisionedAccount addAccount(const QString& email, const Tweak& tweak = {});

    LoginOutcome login(const QString& email, const QString& password, const std::optional<QString>& deviceId = {},
                       bool replaceDevice = false);

    // A request outside the client's operations: test hooks, envelopes of malformed requests.
    engine::FetchResponse raw(const QString& method, const QString& path, const std::optional<QByteArray>& body = {},
                              const QString& token = {});

    // Arms one fault (see server/TestHooks.h); fails the test if the hook refuses it.
    void armFault(const QJsonObject& fault);
    void advanceClock(qint64 ms);

private:
    void start();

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
