// `tamrel-cli import` and `export` as separate processes against a real tamrel-devserver, with the session in
// the test session's Secret Service.

#include "server/DevCertificate.h"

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

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPassword = u"a long master password"_s;
const QString kEmail = u"import@tamrel.example"_s;
const QString kOtherEmail = u"copy@tamrel.example"_s;
const QString kExportPassword = u"export pass phrase"_s;

struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

unsigned permissionsOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

} // namespace

class TestCliExchange : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_origin;
    QString m_profile = u"ex"_s + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QString m_otherProfile = u"ey"_s + QUuid::createUuid().toString(QUuid::Id128).left(8);

    QString caDir() const { return m_dir.filePath(u"ca"_s); }
    QString dataDir() const { return m_dir.filePath(u"data"_s); }

    Outcome cli(const QStringList& arguments, const QString& input = {}, const QString& profile = {})
    {
        QProcess process;
        process.setProgram(QStringLiteral(TAMREL_CLI_PATH));
        process.setArguments(QStringList{u"--server"_s, m_origin, u"--ca-file"_s, QDir(caDir()).filePath(u"ca.pem"_s),
                                         u"--profile"_s, profile.isEmpty() ? m_profile : profile,
                                         u"--password-stdin"_s} +
                             arguments);
        process.start();
        process.write(input.toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        out.write(content);
        return path;
    }

    QStringList names(const QString& profile = {})
    {
        const Outcome listed = cli({u"--json"_s, u"list"_s}, kPassword + u'\n', profile);
        QStringList all;
        for (const QJsonValue& item : QJsonDocument::fromJson(listed.out.toUtf8()).array())
            all.append(item.toObject().value(u"name").toString());
        all.sort();
        return all;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        tamrel::server::createCertificateAuthority(caDir());
        for (const QString& email : {kEmail, kOtherEmail}) {
            QProcess provision;
            provision.start(QStringLiteral(TAMREL_DEVSERVER_PATH),
                            {u"add-account"_s, u"--data"_s, dataDir(), u"--email"_s, email, u"--password"_s, kPassword,
                             u"--kdf-memory"_s, u"19456"_s, u"--kdf-iterations"_s, u"2"_s});
            QVERIFY(provision.waitForFinished(60000));
            QCOMPARE(provision.exitCode(), 0);
        }
        m_server.setProgram(QStringLiteral(TAMREL_DEVSERVER_PATH));
        m_server.setArguments({u"serve"_s, u"--data"_s, dataDir(), u"--ca-dir"_s, caDir(), u"--port"_s, u"0"_s});
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start();
        QString log;
        for (int i = 0; i < 200 && m_origin.isEmpty(); ++i) {
            m_server.waitForReadyRead(100);
            log += QString::fromUtf8(m_server.readAll());
            const QRegularExpressionMatch match = QRegularExpression(u"https://127\\.0\\.0\\.1:\\d+"_s).match(log);
            if (match.hasMatch())
                m_origin = match.captured();
        }
        QVERIFY(!m_origin.isEmpty());
        QCOMPARE(cli({u"login"_s, kEmail}, kPassword + u'\n').status, 0);
        QCOMPARE(cli({u"login"_s, kOtherEmail}, kPassword + u'\n', m_otherProfile).status, 0);
    }

    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    void importsAPreviewedCsvOnce()
    {
        const QString csv = file(u"chrome.csv"_s, "name,url,username,password,note\r\n"
                                                  "Mail,https://mail.example,amal,pw1,\r\n"
                                                  "Mail,https://mail.example,amal,pw1,\r\n"
                                                  "Shop,https://shop.example,amal,\"p,w\"\"2\",\"two\nlines\"\r\n" +
                                                      QByteArray(201, 'n') + ",https://x.example,amal,pw3,\r\n");
        Outcome result = cli({u"--json"_s, u"import"_s, csv, u"--dry-run"_s}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QJsonObject preview = QJsonDocument::fromJson(result.out.toUtf8()).object().value(u"preview").toObject();
        QCOMPARE(preview.value(u"format").toString(), u"csv-chromium"_s);
        QCOMPARE(preview.value(u"add").toInt(), 2);
        QCOMPARE(preview.value(u"duplicates").toInt(), 1);
        const QJsonObject refusal = preview.value(u"refusals").toArray().at(0).toObject();
        QCOMPARE(refusal.value(u"position").toInt(), 4);
        QCOMPARE(refusal.value(u"field").toString(), u"name"_s);
        QVERIFY(names().isEmpty());

        result = cli({u"import"_s, csv}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY2(result.out.contains(u"to add: 2\n"_s) && result.out.contains(u"row 4 "_s), qPrintable(result.out));
        QVERIFY2(result.out.endsWith(u"Imported 2 of 2 items.\n"_s), qPrintable(result.out));
        QCOMPARE(names(), (QStringList{u"Mail"_s, u"Shop"_s}));

        result = cli({u"import"_s, csv}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(u"to add: 0\n"_s));
        QCOMPARE(names().size(), 2);
    }

    // Exported from one account and imported into another; the CSV export comes back without a mapping.
    void exportsIntoAnotherVault()
    {
        const QString sealed = m_dir.filePath(u"vault.tamrel"_s);
        const QString twice = kPassword + u'\n' + kExportPassword + u'\n' + kExportPassword + u'\n';
        Outcome result = cli({u"export"_s, u"--format"_s, u"tamrel"_s, u"--output"_s, sealed}, twice);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QCOMPARE(permissionsOf(sealed), 0600u);

        result = cli({u"import"_s, sealed}, kPassword + u"\nnot the password\n"_s, m_otherProfile);
        QCOMPARE(result.status, 3);
        QVERIFY2(result.err.startsWith(u"wrong_password: "_s), qPrintable(result.err));
        result = cli({u"--json"_s, u"import"_s, sealed}, kPassword + u'\n' + kExportPassword + u'\n', m_otherProfile);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QJsonObject report = QJsonDocument::fromJson(result.out.toUtf8()).object().value(u"report").toObject();
        QCOMPARE(report.value(u"imported").toInt(), 2);
        QCOMPARE(names(m_otherProfile), names());

        const QString plain = m_dir.filePath(u"vault.csv"_s);
        result = cli({u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, plain}, kPassword + u'\n');
        QCOMPARE(result.status, 2); // no one at a terminal said yes
        QVERIFY(!QFile::exists(plain));
        result = cli({u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, plain, u"--yes"_s}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QCOMPARE(permissionsOf(plain), 0600u);
        result = cli({u"--json"_s, u"import"_s, plain, u"--dry-run"_s}, kPassword + u'\n', m_otherProfile);
        const QJsonObject preview = QJsonDocument::fromJson(result.out.toUtf8()).object().value(u"preview").toObject();
        QCOMPARE(preview.value(u"format").toString(), u"csv-tamrel"_s);
        QCOMPARE(preview.value(u"add").toInt(), 0);
        QCOMPARE(preview.value(u"duplicates").toInt(), 2);
    }

    void refusesBeforeWriting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString existing = file(u"existing.txt"_s, "keep me");
        const QString unknown = file(u"unknown.csv"_s, "Title;Login\nA;b\n");
        const QString quote = file(u"open-quote.csv"_s, "name,url,username,password\n\"Mail,u,n,p\n");
        const QString fresh = m_dir.filePath(u"never-written"_s);
        const QString once = kPassword + u'\n';
        QTest::newRow("no such file") << QStringList{u"import"_s, m_dir.filePath(u"missing.csv"_s)} << once << 2
                                      << u"file_unreadable"_s;
        QTest::newRow("columns of no known export")
            << QStringList{u"import"_s, unknown} << once << 2 << u"csv_unknown_columns"_s;
        QTest::newRow("a quote left open")
            << QStringList{u"import"_s, quote} << once << 2 << u"csv_unterminated_quote"_s;
        QTest::newRow("mapping an unknown column")
            << QStringList{u"import"_s, unknown, u"--map"_s, u"name=Title,username=User"_s} << once << 2
            << u"map_unknown_column"_s;
        QTest::newRow("mapping another format")
            << QStringList{u"import"_s, existing, u"--format"_s, u"tamrel"_s, u"--map"_s, u"name=Title"_s} << once << 2
            << u"usage"_s;
        QTest::newRow("not an export file")
            << QStringList{u"import"_s, unknown, u"--format"_s, u"tamrel"_s} << once << 2 << u"tamrel_file_invalid"_s;
        QTest::newRow("export over a file")
            << QStringList{u"export"_s, u"--format"_s, u"tamrel"_s, u"--output"_s, existing} << once << 2 << u"usage"_s;
        QTest::newRow("export passwords differ")
            << QStringList{u"export"_s, u"--format"_s, u"tamrel"_s, u"--output"_s, fresh} << once + u"one\ntwo\n"_s << 2
            << u"invalid_input"_s;
        QTest::newRow("export format unknown")
            << QStringList{u"export"_s, u"--format"_s, u"xml"_s, u"--output"_s, fresh} << once << 2 << u"usage"_s;
    }
    void refusesBeforeWriting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QStringList before = names();
        const Outcome result = cli(QStringList{u"--json"_s} + arguments, input);
        QCOMPARE(result.status, status);
        const QJsonObject failure = QJsonDocument::fromJson(result.out.toUtf8()).object().value(u"error").toObject();
        QCOMPARE(failure.value(u"key").toString(), error);
        QCOMPARE(names(), before);
        QVERIFY(!QFile::exists(m_dir.filePath(u"never-written"_s)));
        QCOMPARE(QFile(m_dir.filePath(u"existing.txt"_s)).size(), 7);
    }
};

QTEST_GUILESS_MAIN(TestCliExchange)
#include "TestCliExchange.moc"
