/*
 * Runs a dev server inside the test process, on loopback with a temporary CA and data directory,
 * and offers accounts, logins, raw requests and test hooks on top of it. The configuration and the
 * fetcher are built once; each start creates a new server and new API clients bound to its origin.
 */
#include "tests/support/DevServerFixture.h"

namespace tamrel::test {

// Signs in as a client does: prelogin supplies the salt and KDF costs, the keys are derived
// locally, and of those keys only authHash goes into the request. encKey is returned for opening
// the vault. A failed prelogin is returned as it is, with an empty key.
LoginOutcome passwordLogin(const engine::ApiClient& api, const QString& email, const QString& password,
                           const std::optional<QString>& deviceId, bool replaceDevice)
{
    const engine::ApiResult prelogin = await(api.prelogin(email));
    if (!prelogin.ok)
        return {prelogin, {}};
    const QJsonObject params = prelogin.object().value(QStringLiteral("kdfParams")).toObject();
    crypto::AccountKeys keys = crypto::deriveKeys(
        password, crypto::base64ToBytes(prelogin.object().value(QStringLiteral("kdfSalt")).toString()),
        {params.value(QStringLiteral("memoryKib")).toDouble(), params.value(QStringLiteral("iterations")).toDouble(),
         params.value(QStringLiteral("parallelism")).toDouble()});
    engine::LoginRequest request;
    request.email = email;
    request.authHash = crypto::bytesToBase64(keys.authHash.view());
    request.deviceId = deviceId;
    request.deviceName = QStringLiteral("Tamrel — Linux");
    request.replaceDevice = replaceDevice;
    // The key is returned even when the login is refused, so a caller can still use it after a
    // second factor.
    return {await(api.login(request)), keys.encKey};
}

DevServerFixture::DevServerFixture(const Configure& configure)
{
    const QString caDir = m_dir.filePath(QStringLiteral("ca"));
    server::createCertificateAuthority(caDir);
    m_config.listenAddress = QHostAddress(QHostAddress::LocalHost);
    // Port 0 takes any free port; the actual one is read back through the server's origin.
    m_config.port = 0;
    m_config.dataDir = m_dir.filePath(QStringLiteral("data"));
    m_config.caDir = caDir;
    m_config.testHooks = true;
    // Runs after the defaults so that a test can override them, and before start(), which hands
    // the configuration to the server.
    if (configure)
        configure(m_config);
    m_fetch = std::make_unique<NetworkFetch>(QSslCertificate::fromPath(QDir(caDir).filePath(QStringLiteral("ca.pem"))));
    start();
}

DevServerFixture::~DevServerFixture() = default;

// The old server is destroyed before the new one is built, so the two never hold the same data
// directory at once. Stored accounts stay on disk.
void DevServerFixture::restart()
{
    m_server.reset();
    start();
}

server::ProvisionedAccount DevServerFixture::addAccount(const QString& email, const Tweak& tweak)
{
    server::NewAccount options;
    options.email = email;
    options.password = password();
    options.kdf = {19456, 2, 1};
    // Applied last, so a test can replace any of the defaults above, including the password and
    // KDF costs.
    if (tweak)
        tweak(options);
    return provisioner().createAccount(options);
}

LoginOutcome DevServerFixture::login(const QString& email, const QString& password,
                                     const std::optional<QString>& deviceId, bool replaceDevice)
{
    return passwordLogin(*m_api, email, password, deviceId, replaceDevice);
}

// Bypasses the API client, so a test can send any method, path or body. An empty token sends no
// authorization header, and an empty body that is present still gets a content type.
engine::FetchResponse DevServerFixture::raw(const QString& method, const QString& path,
                                            const std::optional<QByteArray>& body, const QString& token)
{
    engine::FetchRequest request{method, m_server->origin() + path, {}, body};
    if (body)
        request.headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    if (!token.isEmpty())
        request.headers.append({QByteArrayLiteral("authorization"), (QStringLiteral("Bearer ") + token).toUtf8()});
    return await(m_fetch->function()(request));
}

void DevServerFixture::armFault(const QJsonObject& fault)
{
    const engine::FetchResponse answer =
        raw(QStringLiteral("POST"), QStringLiteral("/__test/faults"), QJsonDocument(fault).toJson());
    // A failed check returns only from this helper; the calling test carries on unless it looks
    // for the failure itself.
    QVERIFY2(answer.status == 200, answer.body.constData());
}

void DevServerFixture::advanceClock(qint64 ms)
{
    const engine::FetchResponse answer = raw(QStringLiteral("POST"), QStringLiteral("/__test/clock"),
                                             QJsonDocument(QJsonObject{{QStringLiteral("advanceMs"), ms}}).toJson());
    QVERIFY2(answer.status == 200, answer.body.constData());
}

// The server must be started before its origin is read, since the port may be chosen only then.
// The clients are rebuilt because a restart can change it.
void DevServerFixture::start()
{
    m_server = std::make_unique<server::DevServer>(m_config);
    m_server->start();
    m_api = std::make_unique<engine::ApiClient>(m_server->origin(), m_fetch->function());
    m_hello = std::make_unique<engine::HelloApiClient>(m_server->origin(), m_fetch->function());
}

} // namespace tamrel::test
