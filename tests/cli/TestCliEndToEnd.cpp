// The tamrel-cli binary against a real tamrel-devserver, both as separate processes, over real TLS, with the
// real Secret Service of the test session holding the CLI's session.

#include "server/Base32.h"
#include "server/DevCertificate.h"
#include "server/Totp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

const QString kEmail = QStringLiteral("cli@tamrel.example");
const QString kPassword = QStringLiteral("a long master password");
const QString kTotpSecret = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP");

struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

class TestCliEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_origin;
    QString m_profile = QStringLiteral("e2e") + QUuid::createUuid().toString(QUuid::Id128).left(8);

    QString caDir() const { return m_dir.filePath(QStringLiteral("ca")); }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    bool startServer()
    {
        m_origin.clear();
        m_server.setProgram(QStringLiteral(TAMREL_DEVSERVER_PATH));
        m_server.setArguments({QStringLiteral("serve"), QStringLiteral("--data"), dataDir(), QStringLiteral("--ca-dir"),
                               caDir(), QStringLiteral("--port"), QStringLiteral("0")});
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start();
        QString log;
        for (int i = 0; i < 200 && m_origin.isEmpty(); ++i) {
            m_server.waitForReadyRead(100);
            log += QString::fromUtf8(m_server.readAll());
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("https://127\\.0\\.0\\.1:\\d+")).match(log);
            if (match.hasMatch())
                m_origin = match.captured();
        }
        return !m_origin.isEmpty();
    }

    // `caFile`: the authority the CLI trusts, the server's own when empty.
    Outcome cli(QStringList arguments, const QString& input = {}, const QString& caFile = {})
    {
        QProcess process;
        process.setProgram(QStringLiteral(TAMREL_CLI_PATH));
        arguments = QStringList{QStringLiteral("--server"),
                                m_origin,
                                QStringLiteral("--ca-file"),
                                caFile.isEmpty() ? QDir(caDir()).filePath(QStringLiteral("ca.pem")) : caFile,
                                QStringLiteral("--profile"),
                                m_profile} +
                    arguments;
        process.setArguments(arguments);
        process.start();
        process.write(input.toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static QString totpNow()
    {
        const QByteArray secret = tamrel::server::base32Decode(kTotpSecret).value_or(QByteArray());
        return tamrel::server::totp::code(secret, QDateTime::currentSecsSinceEpoch());
    }

    // A certificate authority that did not sign the server's certificate.
    QString otherAuthority()
    {
        const QString dir = m_dir.filePath(QStringLiteral("other-ca"));
        if (!QFile::exists(QDir(dir).filePath(QStringLiteral("ca.pem"))))
            tamrel::server::createCertificateAuthority(dir);
        return QDir(dir).filePath(QStringLiteral("ca.pem"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        tamrel::server::createCertificateAuthority(caDir());
        QProcess provision;
        provision.start(QStringLiteral(TAMREL_DEVSERVER_PATH),
                        {QStringLiteral("add-account"), QStringLiteral("--data"), dataDir(), QStringLiteral("--email"),
                         kEmail, QStringLiteral("--password"), kPassword, QStringLiteral("--totp-secret"), kTotpSecret,
                         QStringLiteral("--kdf-memory"), QStringLiteral("19456"), QStringLiteral("--kdf-iterations"),
                         QStringLiteral("2")});
        QVERIFY(provision.waitForFinished(60000));
        QCOMPARE(provision.exitCode(), 0);
        QVERIFY(startServer());
    }

    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    void walksThroughAVault()
    {
        Outcome result = cli(
            {QStringLiteral("--password-stdin"), QStringLiteral("login"), kEmail, QStringLiteral("--totp"), totpNow()},
            kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QCOMPARE(cli({QStringLiteral("status")}).out.section(u'\n', 0, 0), QStringLiteral("state: locked"));

        const QString password = kPassword + u'\n';
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("sections"), QStringLiteral("add"),
                      QStringLiteral("Work")},
                     password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QString sectionId = result.out.section(u' ', 0, 0);

        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("add"), QStringLiteral("--name"),
                      QStringLiteral("Mail"), QStringLiteral("--username"), QStringLiteral("amal"),
                      QStringLiteral("--section"), QStringLiteral("work"), QStringLiteral("--secret"),
                      QStringLiteral("password")},
                     password + QStringLiteral("s3cret pass\n"));
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QString id = result.out.trimmed();

        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("--json"), QStringLiteral("list"),
                      QStringLiteral("--section"), sectionId},
                     password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QJsonArray listed = QJsonDocument::fromJson(result.out.toUtf8()).array();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].toObject().value(QStringLiteral("id")).toString(), id);

        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("edit"), id, QStringLiteral("--username"),
                      QStringLiteral("amal.h")},
                     password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("show"), id}, password);
        QVERIFY(result.out.contains(QStringLiteral("username: amal.h")));
        QVERIFY(!result.out.contains(QStringLiteral("s3cret")));
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("show"), id, QStringLiteral("--field"),
                      QStringLiteral("password")},
                     password);
        QCOMPARE(result.out, QStringLiteral("s3cret pass\n"));

        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("show"), id}, QStringLiteral("wrong\n"));
        QCOMPARE(result.status, 3);
        QVERIFY(result.err.startsWith(QStringLiteral("wrong_password:")));

        // Without the server the vault still opens, from the copy kept by the last commands.
        m_server.kill();
        m_server.waitForFinished();
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("list")}, password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(QStringLiteral("Mail")));
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("rm"), id}, password);
        QCOMPARE(result.status, 4);
        QVERIFY2(result.err.contains(QStringLiteral("\noffline: ")), qPrintable(result.err));
        QVERIFY(startServer());

        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("rm"), id}, password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("list")}, password);
        QVERIFY(!result.out.contains(QStringLiteral("Mail")));

        // A server the CLI cannot verify is not "offline": no copy is shown, and the reason is given.
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("list")}, password, otherAuthority());
        QCOMPARE(result.status, 9);
        QVERIFY2(result.err.contains(QStringLiteral("certificate: the server's certificate is not trusted: ")),
                 qPrintable(result.err));
        QVERIFY(!result.err.contains(QStringLiteral("Offline")));
        QVERIFY(result.out.isEmpty());

        QCOMPARE(cli({QStringLiteral("logout")}).status, 0);
        QCOMPARE(cli({QStringLiteral("status")}).out.section(u'\n', 0, 0), QStringLiteral("state: signed-out"));
    }

    void untrustedServerIsNotUnreachable()
    {
        const Outcome result = cli({QStringLiteral("--password-stdin"), QStringLiteral("login"), kEmail},
                                   kPassword + u'\n', otherAuthority());
        QCOMPARE(result.status, 9);
        QVERIFY2(result.err.contains(QStringLiteral("the server's certificate is not trusted: ")),
                 qPrintable(result.err));
        QVERIFY(!result.err.contains(QStringLiteral("Couldn't reach the server")));
    }
};

QTEST_GUILESS_MAIN(TestCliEndToEnd)
#include "TestCliEndToEnd.moc"
