/*
 * Drives the dev server program as a child process and checks it from outside, through exit codes,
 * printed text and HTTPS answers. A small wrapper gives each test its own temporary CA and data
 * directory, runs short commands to their end and holds one long-running serve process. In the
 * demo test the accounts are provisioned first, the printed TOTP secret is kept, and an API client
 * then signs in at the origin that serve prints. The other tests need only exit codes and output.
 */
#include "crypto/Base32.h"
#include "crypto/KeyHandle.h"
#include "crypto/Totp.h"
#include "engine/ApiClient.h"
#include "server/DemoData.h"
#include "server/DevCertificate.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/NetworkFetch.h"
#include "tests/support/ServerRecords.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tamrel;
using test::await;

namespace {

const QString kProgram = QStringLiteral(TAMREL_DEVSERVER_PATH);

// The executable as the README runs it, against a CA and data directory of the test's own.
class Executable
{
public:
    // The CA is made in this process, not by the executable; children find it through
    // TAMREL_DEV_CA_DIR. Both run() and serve() copy this environment, so the variable has to be
    // set before either is called.
    Executable()
    {
        server::createCertificateAuthority(caDir());
        m_environment.insert(QStringLiteral("TAMREL_DEV_CA_DIR"), caDir());
    }
    // serve() leaves its process running, so it is asked to stop here and given up to ten seconds,
    // while its data directory still exists.
    ~Executable()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(10000);
        }
    }

    QString caDir() const { return m_dir.filePath(QStringLiteral("ca")); }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    // Runs a command to its end; its exit code and everything it printed.
    std::pair<int, QString> run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(kProgram, arguments);
        process.waitForFinished(120000);
        // Standard output comes first and standard error after it, so the joined text does not
        // keep the order in which the two were printed.
        return {process.exitCode(),
                QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
    }

    // Starts `serve` and returns the origin it prints, or an empty string.
    QString serve(const QStringList& arguments)
    {
        m_server.setProcessEnvironment(m_environment);
        m_server.start(kProgram, QStringList{QStringLiteral("serve")} + arguments);
        static const QRegularExpression listening(QStringLiteral("^listening (https://\\S+)$"));
        QByteArray seen;
        // Each wait allows thirty seconds for new output. It fails on silence or when the process
        // ends, and the caller then gets the empty string.
        while (m_server.waitForReadyRead(30000)) {
            seen += m_server.readAllStandardOutput();
            // Output can arrive in pieces, so each pass scans everything gathered so far, not just
            // the newest chunk.
            for (const QByteArray& line : seen.split('\n')) {
                const QRegularExpressionMatch match = listening.match(QString::fromUtf8(line).trimmed());
                if (match.hasMatch())
                    return match.captured(1);
            }
        }
        return {};
    }

private:
    // Declared before m_server and so destroyed after it: the directory is removed only once the
    // process object is gone.
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QProcess m_server;
};

} // namespace

class TestDevServerProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void demoAccountsThroughTheExecutable()
    {
        Executable executable;
        const auto [provisioned, printed] =
            executable.run({QStringLiteral("provision-demo"), QStringLiteral("--data"), executable.dataDir()});
        QCOMPARE(provisioned, 0);
        // The character class is the Base32 alphabet. The captured secret is needed again at the
        // end of this test to compute a code.
        const QRegularExpressionMatch secretLine =
            QRegularExpression(QStringLiteral("TOTP secret: ([A-Z2-7]+)")).match(printed);
        QVERIFY2(secretLine.hasMatch(), qPrintable(printed));
        // Running it again keeps what exists.
        QCOMPARE(executable.run({QStringLiteral("seed-demo"), QStringLiteral("--data"), executable.dataDir()}).first,
                 0);

        // Port 0 lets the system pick a free port, so the real one is known only from the printed
        // origin.
        const QString origin = executable.serve(
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), executable.dataDir()});
        // This also catches a server that never came up, since the empty string fails the prefix
        // check.
        QVERIFY(origin.startsWith(QStringLiteral("https://127.0.0.1:")));
        // The client is given the CA made for this test, because the system's own certificates do
        // not include it.
        const test::NetworkFetch fetch(
            QSslCertificate::fromPath(QDir(executable.caDir()).filePath(QStringLiteral("ca.pem"))));
        const engine::ApiClient api(origin, fetch.function());

        const test::LoginOutcome demo = test::passwordLogin(api, server::kDemoEmail, server::kDemoPassword);
        QVERIFY2(demo.result.ok, qPrintable(demo.result.code));
        // The key derived from the password unwraps the vault key, which in turn opens the item
        // names and the shared collections. A wrong key anywhere in that chain shows up in the
        // checks below.
        const crypto::KeyHandle vaultKey =
            test::unwrapVaultKeyRecord(demo.encKey, await(api.vaultKey(demo.token())).object());
        QStringList names;
        for (const QJsonValue& record :
             await(api.items(demo.token())).object().value(QStringLiteral("items")).toArray())
            names.append(test::itemName(vaultKey, record.toObject()));
        // Provisioning and the later seeding together must leave seven items; a second run that
        // added them again would raise the count.
        QCOMPARE(names.size(), 7);
        QVERIFY(names.contains(QStringLiteral("GitHub")));
        QVERIFY(names.contains(QStringLiteral("بنك المدينة")));

        const QList<test::OpenedCollection> shared =
            test::openSharedAnswer(await(api.shared(demo.token())).object(), vaultKey);
        QCOMPARE(shared.size(), 1);
        QCOMPARE(shared.at(0).permission, QStringLiteral("EDIT"));
        QCOMPARE(shared.at(0).itemNames.size(), 2);
        // A missing "folders" entry reads as undefined, not as an object, so this fails on absence
        // as well as on a wrong type.
        QVERIFY(await(api.folders(demo.token())).object().value(QStringLiteral("folders")).isObject());

        const test::LoginOutcome guarded = test::passwordLogin(api, server::kDemoTotpEmail, server::kDemoPassword);
        // The password alone must not sign this account in. The answer carries the ticket that the
        // second factor has to return.
        QCOMPARE(guarded.result.code, QStringLiteral("two_factor_required"));
        QVERIFY(guarded.result.methods->contains(QStringLiteral("totp")));
        // A TOTP code is valid only around its time step, so it is computed right before it is
        // sent.
        const QString code =
            crypto::totp::code(*crypto::base32Decode(secretLine.captured(1)), QDateTime::currentSecsSinceEpoch());
        QVERIFY(await(api.secondFactor({guarded.result.ticket, code, {}, {}, {}, false})).ok);
    }

    void addAccountPrintsItsSecrets()
    {
        Executable executable;
        const auto [status, printed] = executable.run(
            {QStringLiteral("add-account"), QStringLiteral("--data"), executable.dataDir(), QStringLiteral("--email"),
             QStringLiteral("amal@example.com"), QStringLiteral("--password"), QStringLiteral("open sesame"),
             QStringLiteral("--totp-secret"), QStringLiteral("JBFHX9CSUMMI2IFV"), QStringLiteral("--kdf-memory"),
             QStringLiteral("19456"), QStringLiteral("--kdf-iterations"), QStringLiteral("2")});
        QCOMPARE(status, 0);
        QVERIFY(printed.contains(QStringLiteral("TOTP secret: JBFHX9CSUMMI2IFV")));
        // Counts codes of two five-character groups, such as "ab2cd-ef3gh"; a 0 or 1 in a group
        // would stop it from matching.
        QCOMPARE(printed.count(QRegularExpression(QStringLiteral("\\b[a-z2-9]{5}-[a-z2-9]{5}\\b"))), 8);
        // The same address in other letter case must count as a duplicate and end with exit code
        // 1.
        QCOMPARE(executable
                     .run({QStringLiteral("add-account"), QStringLiteral("--data"), executable.dataDir(),
                           QStringLiteral("--email"), QStringLiteral("AMAL@example.com"), QStringLiteral("--password"),
                           QStringLiteral("again")})
                     .first,
                 1);
    }

    void refusesTestHooksOffLoopback()
    {
        Executable executable;
        const auto [status, printed] =
            executable.run({QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0"),
                            QStringLiteral("--test-hooks"), QStringLiteral("--data"), executable.dataDir()});
        QCOMPARE(status, 2);
        QVERIFY(printed.contains(QStringLiteral("loopback")));
    }
};

// Provides the event loop that the network client needs without requiring a display.
QTEST_GUILESS_MAIN(TestDevServerProcess)
#include "TestDevServerProcess.moc"
