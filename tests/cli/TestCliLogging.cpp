// What tamrel-cli puts on standard error when a failure is swallowed into an error key: the error alone,
// and the log line only with --verbose. Runs the program against a development server in this process.

#include "tests/support/DevServerFixture.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>

using tamrel::test::DevServerFixture;

namespace {

struct Outcome
{
    int status = -1;
    QString err;
};

// Keeps the event loop running while the program runs, so the server in this process can answer it.
Outcome runCli(const QStringList& arguments, const QString& input)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(TAMREL_CLI_PATH), arguments);
    process.write(input.toUtf8());
    process.closeWriteChannel();
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestCliLogging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void malformedAnswerLogsOnlyWhenVerbose_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::newRow("default") << false;
        QTest::newRow("--verbose") << true;
    }

    void malformedAnswerLogsOnlyWhenVerbose()
    {
        QFETCH(bool, verbose);
        DevServerFixture fixture;
        fixture.armFault({{QStringLiteral("path"), QStringLiteral("/api/desktop/prelogin")},
                          {QStringLiteral("kind"), QStringLiteral("malformed")}});
        QStringList arguments{
            QStringLiteral("--server"),         fixture.origin(),
            QStringLiteral("--ca-file"),        QDir(fixture.caDir()).filePath(QStringLiteral("ca.pem")),
            QStringLiteral("--profile"),        QStringLiteral("logging"),
            QStringLiteral("--password-stdin"), QStringLiteral("login"),
            QStringLiteral("amal@example.com")};
        if (verbose)
            arguments.prepend(QStringLiteral("--verbose"));

        const Outcome outcome = runCli(arguments, QStringLiteral("not the password\n"));
        // The error key and exit status are the same either way.
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.section(u'\n', -2).startsWith(QStringLiteral("error: ")), qPrintable(outcome.err));
        const bool logged = outcome.err.contains(QStringLiteral("tamrel.engine.api: answer to"));
        QVERIFY2(logged == verbose, qPrintable(outcome.err));
        if (!verbose)
            QCOMPARE(outcome.err.count(u'\n'), 1);
    }
};

QTEST_GUILESS_MAIN(TestCliLogging)
#include "TestCliLogging.moc"
