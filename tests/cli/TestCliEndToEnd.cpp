// The tamrel-cli binary against a real tamrel-devserver, both as separate processes, over real TLS, with the
// real Secret Service of the test session holding the CLI's session.

#include "crypto/Base32.h"
#include "crypto/Totp.h"
#include "server/DevCertificate.h"
#include "tests/support/DevServerProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

#include <utility>

namespace {

const QString kEmail = QStringLiteral("cli@tamrel.example");
const QString kPassword = QStringLiteral("a long master password");
// Given to the account kEmail at provisioning and decoded again in totpNow(), so the codes made
// here match the ones the server expects. Its 32 Base32 characters carry 5 bits each, 160 bits or
// 20 bytes. One test also stores it as an item's TOTP secret.
const QString kTotpSecret = QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");
// Without a second factor, so that tests can sign in again within one TOTP step.
const QString kPlainEmail = QStringLiteral("plain@tamrel.example");

using namespace Qt::Literals::StringLiterals;

// What one finished process left behind. The tests compare the exit status as well as the text,
// because several failures share a status and differ only in the key that starts the error line.
struct Outcome
{
    // Stays -1 when shell() gives up waiting, a value that no normal exit of a process can
    // produce.
    int status = -1;
    QString out;
    QString err;
    // Set by cli() when the process did not exit normally, and by shell() when the time limit ran
    // out. The small runners inside single tests leave it false.
    bool crashed = false;
};

// How the Secret Service is out of reach.
enum class NoStore {
    NoBus,         // no session bus at all, as over SSH
    BusWithoutOne, // a session bus on which nothing provides org.freedesktop.secrets
};

} // namespace

// QTest keeps the columns of a data table by metatype, and the enum is one of the columns of
// saysSoWithoutASecretService.
Q_DECLARE_METATYPE(NoStore)

class TestCliEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Holds both authorities, the server's data and the configuration of the bare bus. It is
    // declared before the two long-running processes, so it is destroyed after them and the folder
    // is not removed under a running server.
    QTemporaryDir m_dir;
    QProcess m_server;
    // Printed by the server at its start and handed to each CLI call through commonArguments(). It
    // is empty until the first start succeeds.
    QString m_origin;
    // Eight random hex digits, as in "e2e1a2b3c4d", keep this run's stored session and offline
    // copy apart from those of other runs under the same user. All tests share the one profile, so
    // the session left by one test is seen by the next.
    QString m_profile = QStringLiteral("e2e") + QUuid::createUuid().toString(QUuid::Id128).left(8);

    QString caDir() const { return m_dir.filePath(QStringLiteral("ca")); }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    // On the port of the last start when there was one: a session belongs to its server's origin.
    bool startServer()
    {
        const QString port = m_origin.isEmpty() ? u"0"_s : m_origin.section(u':', -1);
        m_origin.clear();
        m_origin =
            tamrel::test::startDevServerProcess(m_server, QStringLiteral(TAMREL_DEVSERVER_PATH),
                                                {QStringLiteral("serve"), QStringLiteral("--data"), dataDir(),
                                                 QStringLiteral("--ca-dir"), caDir(), QStringLiteral("--port"), port});
        return !m_origin.isEmpty();
    }

    // `caFile`: the authority the CLI trusts, the server's own when empty.
    QStringList commonArguments(const QString& caFile = {}) const
    {
        // Six words that come before the command. The order and the count matter:
        // refusesArgumentsThatAreNotUtf8 relies on the position of the word that follows them.
        return {u"--server"_s,  m_origin,
                u"--ca-file"_s, caFile.isEmpty() ? QDir(caDir()).filePath(u"ca.pem"_s) : caFile,
                u"--profile"_s, m_profile};
    }

    // Runs one CLI command to its end and collects what it wrote. Each call is a new process, so
    // nothing carries over between calls except what the CLI stored itself. `input` holds all
    // lines the command will read, in the order it asks for them: first the master password or
    // PIN, then any secret value.
    Outcome cli(QStringList arguments, const QString& input = {},
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                const QString& caFile = {})
    {
        QProcess process;
        process.setProgram(QStringLiteral(TAMREL_CLI_PATH));
        // --server and the rest may be given again after these: the last one wins.
        process.setArguments(commonArguments(caFile) + arguments);
        process.setProcessEnvironment(environment);
        process.start();
        process.write(input.toUtf8());
        // Ends the input, so that a command that reads more lines than it was given sees the end
        // of the file instead of waiting.
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError()), process.exitStatus() != QProcess::NormalExit};
    }

    // Runs the command line inside `sh -c script` with the CLI as "$0" and the common arguments as "$@".
    Outcome shell(const QString& script, int timeoutMs = 120000)
    {
        QProcess process;
        // With `sh -c`, the first word after the script becomes $0 and the others $1 onwards,
        // which lets a script write "$0" "$@" without quoting paths itself.
        process.start(u"/bin/sh"_s, QStringList{u"-c"_s, script, QStringLiteral(TAMREL_CLI_PATH)} + commonArguments());
        process.closeWriteChannel();
        const bool finished = process.waitForFinished(timeoutMs);
        // Running out of time is a result the tests ask for, not only an accident:
        // copyLeavesTheCallersOutputFree uses it to notice a caller that is being held up.
        if (!finished) {
            process.kill();
            // Reaps the killed shell before its output is read and the QProcess is destroyed.
            process.waitForFinished();
        }
        return {finished ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError()), !finished};
    }

    // The inode and the modification time in nanoseconds, or zeros for no file: a rewrite changes both.
    static std::pair<qint64, qint64> fileIdentity(const QString& path)
    {
        struct stat status = {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            return {0, 0};
        // Seconds and nanoseconds are joined into one number: 5 s and 7 ns give 5000000007. Whole
        // seconds would not be enough, since two commands can write the file within the same
        // second.
        return {qint64(status.st_ino), status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
    }

    // Uses the account without a second factor, so any number of tests can call it in quick
    // succession. A failed check marks the running test as failed but returns only from this
    // helper, not from its caller.
    void signIn()
    {
        const Outcome result = cli({u"--password-stdin"_s, u"login"_s, kPlainEmail}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
    }

    // A session bus with nothing on it but the bus itself; its address, or empty.
    QString startBareBus()
    {
        // One daemon serves every row that needs it; later calls return the address of the first.
        if (!m_bareBusAddress.isEmpty())
            return m_bareBusAddress;
        const QString config = m_dir.filePath(u"bare-bus.conf"_s);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // The configuration names no service directories, so the bus has nothing it could start on
        // demand. A call to org.freedesktop.secrets therefore finds no owner and no way to get
        // one, which is the case wanted here.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // Without forking the daemon remains a child of this process, so cleanupTestCase() can
        // kill it. It prints its address as one line on standard output.
        m_bareBus.start(u"dbus-daemon"_s, {u"--config-file"_s, config, u"--nofork"_s, u"--print-address"_s});
        // Waits for a whole line, since a single read may bring only part of the address. The
        // limit is 50 rounds of 100 ms, about 5 s.
        for (int i = 0; i < 50 && !m_bareBus.canReadLine(); ++i)
            m_bareBus.waitForReadyRead(100);
        // If the daemon did not start or printed nothing, this is empty, and the test checks for
        // that before it runs the CLI.
        m_bareBusAddress = QString::fromUtf8(m_bareBus.readLine()).trimmed();
        return m_bareBusAddress;
    }

    QProcessEnvironment environmentWithout(NoStore kind)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No display either: libdbus would otherwise start a bus of its own through X11.
        environment.remove(u"DISPLAY"_s);
        // Removed for both kinds, so the real session bus, where the Secret Service does answer,
        // is not passed on. For BusWithoutOne the bare bus then takes its place.
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        if (kind == NoStore::BusWithoutOne)
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, startBareBus());
        return environment;
    }

    // Started only when a row needs it, which is why the cleanup looks at its state first.
    QProcess m_bareBus;
    QString m_bareBusAddress;

    // The code for this moment. Server and test run on the same machine and read the same clock,
    // so no allowance for drift is needed here.
    static QString totpNow()
    {
        const QByteArray secret = tamrel::crypto::base32Decode(kTotpSecret).value_or(QByteArray());
        return tamrel::crypto::totp::code(secret, QDateTime::currentSecsSinceEpoch());
    }

    // A certificate authority that did not sign the server's certificate.
    QString otherAuthority()
    {
        // Made on first use and then reused. It comes from the same function as the real
        // authority, so the CLI gets a well-formed file to trust and only the signature on the
        // server's certificate fails to match.
        const QString dir = m_dir.filePath(QStringLiteral("other-ca"));
        if (!QFile::exists(QDir(dir).filePath(QStringLiteral("ca.pem"))))
            tamrel::server::createCertificateAuthority(dir);
        return QDir(dir).filePath(QStringLiteral("ca.pem"));
    }

private Q_SLOTS:
    // The order matters: the server is started with the authority's folder and the accounts' data,
    // so both are made before it. Later tests rely on both accounts and on the running server.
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
        // The same QProcess can be started again because its first run has ended. This account
        // gets no --totp-secret and otherwise the same password and KDF settings.
        provision.start(QStringLiteral(TAMREL_DEVSERVER_PATH),
                        {u"add-account"_s, u"--data"_s, dataDir(), u"--email"_s, kPlainEmail, u"--password"_s,
                         kPassword, u"--kdf-memory"_s, u"19456"_s, u"--kdf-iterations"_s, u"2"_s});
        QVERIFY(provision.waitForFinished(60000));
        QCOMPARE(provision.exitCode(), 0);
        QVERIFY(startServer());
    }

    void cleanupTestCase()
    {
        m_server.kill();
        // Waiting makes sure that the process is gone before m_dir removes the folder it works in.
        m_server.waitForFinished();
        if (m_bareBus.state() != QProcess::NotRunning) {
            m_bareBus.kill();
            m_bareBus.waitForFinished();
        }
    }

    // One long story in which each step builds on the one before: sign in, add a section and an
    // item, read and edit them, lose the server, get it back, remove the item and sign out. Moving
    // a step changes what the later ones find.
    void walksThroughAVault()
    {
        Outcome result = cli(
            {QStringLiteral("--password-stdin"), QStringLiteral("login"), kEmail, QStringLiteral("--totp"), totpNow()},
            kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // Signing in stores a session but does not leave the vault open: each later command is
        // given the master password again on its input.
        QCOMPARE(cli({QStringLiteral("status")}).out.section(u'\n', 0, 0), QStringLiteral("state: locked"));

        const QString password = kPassword + u'\n';
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("sections"), QStringLiteral("add"),
                      QStringLiteral("Work")},
                     password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // The line printed for a new section starts with its id, followed by a space.
        const QString sectionId = result.out.section(u' ', 0, 0);

        // The section is named "work" here though it was added as "Work", so the lookup has to
        // ignore case. Two lines go to the input: the first opens the vault, the second is the
        // value for the field named by --secret.
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("add"), QStringLiteral("--name"),
                      QStringLiteral("Mail"), QStringLiteral("--username"), QStringLiteral("amal"),
                      QStringLiteral("--section"), QStringLiteral("work"), QStringLiteral("--secret"),
                      QStringLiteral("password")},
                     password + QStringLiteral("s3cret pass\n"));
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // Adding prints the id of the new item and nothing else, so scripts can take the whole
        // output.
        const QString id = result.out.trimmed();

        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("--json"), QStringLiteral("list"),
                      QStringLiteral("--section"), sectionId},
                     password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QJsonArray listed = QJsonDocument::fromJson(result.out.toUtf8()).array();
        // Listing by the section's id finds the item that was filed by the section's name, so both
        // ways must lead to the same section.
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].toObject().value(QStringLiteral("id")).toString(), id);

        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("edit"), id, QStringLiteral("--username"),
                      QStringLiteral("amal.h")},
                     password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // Without --field the item is shown with its open fields only; the secret must not appear
        // in any form.
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("show"), id}, password);
        QVERIFY(result.out.contains(QStringLiteral("username: amal.h")));
        QVERIFY(!result.out.contains(QStringLiteral("s3cret")));
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("show"), id, QStringLiteral("--field"),
                      QStringLiteral("password")},
                     password);
        // With --field the output is the bare value and one newline, with the space inside the
        // password kept.
        QCOMPARE(result.out, QStringLiteral("s3cret pass\n"));

        // Reading an unchanged vault leaves its offline copy alone on disk; a change replaces it.
        const QString copyPath = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                     .filePath(u"com.tamrel.desktop.cli."_s + m_profile + u"/vault-cache.json"_s);
        // Taken after several commands have already opened the vault, so the copy must exist by
        // now.
        const std::pair<qint64, qint64> copyBefore = fileIdentity(copyPath);
        // A missing file gives {0, 0} both times, and the comparison below would then pass without
        // showing anything.
        QVERIFY(copyBefore.first != 0);
        QCOMPARE(cli({QStringLiteral("--password-stdin"), QStringLiteral("list")}, password).status, 0);
        QCOMPARE(fileIdentity(copyPath), copyBefore);

        // Asked with the server still running, so this is the answer to a wrong password and not
        // to a lost connection.
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("show"), id}, QStringLiteral("wrong\n"));
        QCOMPARE(result.status, 3);
        QVERIFY(result.err.startsWith(QStringLiteral("wrong_password:")));

        // Without the server the vault still opens, from the copy kept by the last commands.
        m_server.kill();
        m_server.waitForFinished();
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("list")}, password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(QStringLiteral("Mail")));
        // Reading works from the copy, but a change needs the server. The newline in front of
        // "offline: " shows that the error is not the first line on standard error; other text
        // comes before it.
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("rm"), id}, password);
        QCOMPARE(result.status, 4);
        QVERIFY2(result.err.contains(QStringLiteral("\noffline: ")), qPrintable(result.err));
        // Comes back on the same port, so the origin is the same and the stored session still
        // belongs to it. The next command works without signing in again.
        QVERIFY(startServer());

        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("rm"), id}, password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("list")}, password);
        QVERIFY(!result.out.contains(QStringLiteral("Mail")));
        // The removal changed the vault, so the copy on disk must now be another file or carry
        // another time than before.
        QVERIFY(fileIdentity(copyPath) != copyBefore);

        // A server the CLI cannot verify is not "offline": no copy is shown, and the reason is given.
        result = cli({QStringLiteral("--password-stdin"), QStringLiteral("list")}, password,
                     QProcessEnvironment::systemEnvironment(), otherAuthority());
        // The copy is still on disk and the password is right, so the CLI could have shown the
        // vault. Status 10, unlike the 4 for a lost server, proves that it did not take this for
        // being offline.
        QCOMPARE(result.status, 10);
        QVERIFY2(result.err.contains(QStringLiteral("certificate: the server's certificate is not trusted: ")),
                 qPrintable(result.err));
        QVERIFY(!result.err.contains(QStringLiteral("Offline")));
        QVERIFY(result.out.isEmpty());

        QCOMPARE(cli({QStringLiteral("logout")}).status, 0);
        QCOMPARE(cli({QStringLiteral("status")}).out.section(u'\n', 0, 0), QStringLiteral("state: signed-out"));
    }

    // The same distinction at sign-in, where there is no session and no copy to fall back on. No
    // TOTP code is passed, because the connection has to fail before the account plays any part.
    void untrustedServerIsNotUnreachable()
    {
        const Outcome result = cli({QStringLiteral("--password-stdin"), QStringLiteral("login"), kEmail},
                                   kPassword + u'\n', QProcessEnvironment::systemEnvironment(), otherAuthority());
        QCOMPARE(result.status, 10);
        QVERIFY2(result.err.contains(QStringLiteral("the server's certificate is not trusted: ")),
                 qPrintable(result.err));
        QVERIFY(!result.err.contains(QStringLiteral("Couldn't reach the server")));
    }

    void keepsThePinAndTheSessionInTheSecretService()
    {
        signIn();
        const QString password = kPassword + u'\n';
        // Two lines of input: the master password to open the vault, then the PIN to set.
        Outcome result = cli({u"--password-stdin"_s, u"pin"_s, u"setup"_s}, password + u"2580\n"_s);
        QVERIFY2(result.status == 0 && !result.crashed, qPrintable(result.err));
        QCOMPARE(result.out, u"The PIN is on for this device.\n"_s);
        // Sections count from 0, so 3 is the fourth line of the status.
        QCOMPARE(cli({u"status"_s}).out.section(u'\n', 3, 3), u"pin: on"_s);

        // With --pin the first line of input is the PIN and takes the place of the master
        // password.
        result = cli({u"--pin"_s, u"list"_s}, u"2580\n"_s);
        QVERIFY2(result.status == 0 && !result.crashed, qPrintable(result.err));
        // A wrong PIN ends with the same status as a wrong password, 3; only the key on standard
        // error tells them apart.
        result = cli({u"--pin"_s, u"list"_s}, u"1111\n"_s);
        QCOMPARE(result.status, 3);
        QVERIFY2(result.err.startsWith(u"invalid_pin: "_s), qPrintable(result.err));

        result = cli({u"pin"_s, u"disable"_s});
        QVERIFY2(result.status == 0 && !result.crashed, qPrintable(result.err));
        QCOMPARE(result.out, u"The PIN is off on this device.\n"_s);
        // The PIN that worked a moment ago is refused, and with another key than a mistyped one:
        // pin_locked instead of invalid_pin.
        result = cli({u"--pin"_s, u"list"_s}, u"2580\n"_s);
        QCOMPARE(result.status, 3);
        QVERIFY2(result.err.startsWith(u"pin_locked: "_s), qPrintable(result.err));

        // Signing in again over a stored session replaces it; signing out removes it.
        signIn();
        result = cli({u"logout"_s});
        QVERIFY2(result.status == 0 && !result.crashed, qPrintable(result.err));
        QCOMPARE(cli({u"status"_s}).out.section(u'\n', 0, 0), u"state: signed-out"_s);
    }

    void saysSoWithoutASecretService_data()
    {
        QTest::addColumn<NoStore>("kind");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("input");
        const QString password = kPassword + u'\n';
        // Seven commands that touch the stored session or PIN, each with its arguments and its
        // input. Run once for each kind of missing store, they make 14 rows. The input is
        // complete, so that no row can end early for lack of a line.
        const QList<std::tuple<const char*, QStringList, QString>> commands{
            {"login", {u"--password-stdin"_s, u"login"_s, kEmail, u"--totp"_s, u"000000"_s}, password},
            {"logout", {u"logout"_s}, {}},
            {"status", {u"status"_s}, {}},
            {"pin setup", {u"--password-stdin"_s, u"pin"_s, u"setup"_s}, password + u"2580\n"_s},
            {"pin unlock", {u"--pin"_s, u"list"_s}, u"2580\n"_s},
            {"pin disable", {u"pin"_s, u"disable"_s}, {}},
            {"add", {u"--password-stdin"_s, u"add"_s, u"--name"_s, u"x"_s}, password},
        };
        for (const auto& [name, command, input] : commands) {
            QTest::addRow("no bus, %s", name) << NoStore::NoBus << command << input;
            QTest::addRow("bus without one, %s", name) << NoStore::BusWithoutOne << command << input;
        }
    }

    void saysSoWithoutASecretService()
    {
        QFETCH(NoStore, kind);
        QFETCH(QStringList, command);
        QFETCH(QString, input);
        const QProcessEnvironment environment = environmentWithout(kind);
        // If the bare bus had not started, the address would be empty and the row would quietly
        // repeat the case without a bus.
        if (kind == NoStore::BusWithoutOne)
            QVERIFY(!environment.value(u"DBUS_SESSION_BUS_ADDRESS"_s).isEmpty());
        const Outcome result = cli(command, input, environment);
        // A crash would also count as not working, so it is ruled out before the status is
        // compared.
        QVERIFY(!result.crashed);
        // Both kinds must give the same status and key, for commands that write to the store as
        // well as for those that only read it.
        QCOMPARE(result.status, 9);
        QVERIFY2(result.err.startsWith(u"no_secret_service: "_s), qPrintable(result.err));
    }

    // A machine without a desktop: a D-Bus session started for the command, whose keyring the bus starts on
    // demand. "none": no keyring was ever made; "locked": one exists but was not unlocked; "unlocked": the
    // README's recipe for SSH and containers.
    void namesAMissingOrLockedKeyring_data()
    {
        QTest::addColumn<QString>("keyring");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The first two rows share status 9 and the key, so the text after the key is what
        // separates a keyring that was never made from a locked one. An empty message means that
        // standard error is not compared.
        QTest::newRow("none") << u"none"_s << 9 << u"no_secret_service: the Secret Service has no default collection"_s;
        QTest::newRow("locked") << u"locked"_s << 9
                                << u"no_secret_service: the Secret Service's default collection (keyring) is locked"_s;
        QTest::newRow("unlocked as the README shows") << u"unlocked"_s << 0 << QString();
    }

    void namesAMissingOrLockedKeyring()
    {
        QFETCH(QString, keyring);
        QFETCH(int, status);
        QFETCH(QString, message);
        if (QStandardPaths::findExecutable(u"dbus-run-session"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s).isEmpty())
            QSKIP("needs dbus-run-session and gnome-keyring-daemon");
        // A new home for each row. Without it the row "none" would find the keyring made by
        // another row.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Takes away the ways to the desktop's own session, whose keyring may be unlocked and
        // would hide the result.
        for (const QString& name :
             {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"DBUS_SESSION_BUS_ADDRESS"_s, u"GNOME_KEYRING_CONTROL"_s})
            environment.remove(name);
        // The keyring's files, the configuration and the sockets all go to the temporary home, so
        // the user's own keyring is neither read nor changed.
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
        // The keyring's password comes through its own pipe, so the master password waiting on the
        // script's input is left for the CLI. The daemon's output is dropped because the CLI's
        // output is compared word for word.
        const QString unlock =
            u"printf '%s\\n' 'keyring password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "_s;
        // Each call is a D-Bus session of its own that ends with the script. As in shell(), the
        // CLI is "$0" and its arguments "$@", here completed to a sign-in with the plain account.
        const auto inSession = [&](const QString& script) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(u"dbus-run-session"_s,
                          QStringList{u"--"_s, u"sh"_s, u"-c"_s, script, QStringLiteral(TAMREL_CLI_PATH)} +
                              commonArguments() + QStringList{u"--password-stdin"_s, u"login"_s, kPlainEmail});
            process.write((kPassword + u'\n').toUtf8());
            process.closeWriteChannel();
            process.waitForFinished(120000);
            return Outcome{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                           QString::fromUtf8(process.readAllStandardError()), false};
        };
        // The keyring's daemon outlives the session: ended here, it neither answers the next session nor writes
        // into the folder while it is removed.
        const QString stop = u"pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path "
                             u"/org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID "
                             u"org.freedesktop.secrets | tr -dc '0-9 ' | cut -d' ' -f2); kill $pid 2>/dev/null; "
                             u"while kill -0 $pid 2>/dev/null; do sleep 0.05; done; "_s;
        // How the script in `stop` finds the daemon: the bus answers with text such as "(uint32
        // 4242,)". Keeping only digits and spaces leaves "32 4242", and the second field is the
        // process id 4242. It then sends the signal and polls every 0.05 s until that process is
        // gone.
        if (keyring == u"locked"_s)
            inSession(unlock + stop); // makes the keyring and leaves it locked for the next session
        // The CLI's status is saved at once, because the commands in `stop` overwrite $?, and
        // given back as the status of the whole session. For "locked" this is a second session, in
        // which the keyring exists but nothing unlocks it.
        const Outcome result = inSession((keyring == u"unlocked"_s ? unlock : QString()) +
                                         u"\"$0\" \"$@\"; status=$?; "_s + stop + u"exit $status"_s);
        QVERIFY2(result.status == status, qPrintable(result.err));
        if (status == 0)
            QCOMPARE(result.out, u"Signed in as %1.\n"_s.arg(kPlainEmail));
        // Naming the problem is not enough: the error must also tell the user the command that
        // solves it.
        if (!message.isEmpty())
            QVERIFY2(result.err.contains(message) && result.err.contains(u"gnome-keyring-daemon --unlock"_s),
                     qPrintable(result.err));
    }

    void takesTheSessionToItsOwnServerOnly()
    {
        signIn();
        // Another server on this machine: it must not even be connected to.
        QTcpServer other;
        // Only listens and never answers. That is enough, because even a bare TCP connection would
        // show up as pending.
        QVERIFY(other.listen(QHostAddress::LocalHost));
        const QString otherOrigin = u"https://127.0.0.1:%1"_s.arg(other.serverPort());
        // commonArguments() already gave the right server; this later --server overrides it.
        Outcome result = cli({u"--password-stdin"_s, u"--server"_s, otherOrigin, u"list"_s}, kPassword + u'\n');
        QCOMPARE(result.status, 3);
        // The message names the server that the session belongs to, so the user sees which of the
        // two is meant.
        QCOMPARE(result.err, u"signed_out: signed in to %1; sign in to this server first\n"_s.arg(m_origin));
        // Gives a late connection 200 ms to arrive before concluding that there was none.
        QVERIFY(!other.waitForNewConnection(200));

        // The same server in another spelling is the same server.
        const QString spelled = m_origin.toUpper().replace(u"HTTPS://"_s, u"https://"_s) + u'/';
        result = cli({u"--password-stdin"_s, u"--server"_s, spelled, u"list"_s}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
    }

    void copyLeavesTheCallersOutputFree()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server for the clipboard");
        signIn();
        // The first input line opens the vault, the second is the password that is copied below.
        Outcome result = cli({u"--password-stdin"_s, u"add"_s, u"--name"_s, u"Copied"_s, u"--secret"_s, u"password"_s},
                             kPassword + u"\ns3cret\n"_s);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QString id = result.out.trimmed();
        // The shell waits until every holder of the output pipe has closed it; the keeper stays for 30 s.
        result = shell(u"out=$(printf '%1\\n' | \"$0\" \"$@\" --password-stdin copy %2 password 2>&1); "
                       u"echo \"$out\""_s.arg(kPassword, id),
                       20000);
        // The limit of 20 s is shorter than the keeper's 30 s. If the keeper had kept the pipe
        // open, the shell would still be waiting at 20 s and be killed, which shell() reports as
        // `crashed`.
        QVERIFY2(!result.crashed, "the caller waited for the clipboard keeper");
        QVERIFY2(result.out.contains(u"Copied password; the clipboard clears in 30 seconds."_s),
                 qPrintable(result.out));
    }

    void namesItemsAndTakesTheServerFromTheEnvironment()
    {
        signIn();
        const QString password = kPassword + u'\n';
        Outcome result =
            cli({u"--password-stdin"_s, u"add"_s, u"--name"_s, u"Code Keeper"_s, u"--secret"_s, u"totpSecret"_s},
                password + kTotpSecret + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QString id = result.out.trimmed();

        // Only the profile on the command line: the server and its authority come from the environment.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TAMREL_SERVER"_s, m_origin);
        environment.insert(u"TAMREL_CA_FILE"_s, QDir(caDir()).filePath(u"ca.pem"_s));
        // Started by hand, since cli() puts --server and --ca-file on every command line and the
        // environment would then not be tested.
        QProcess process;
        process.setProcessEnvironment(environment);
        // The item was added as "Code Keeper"; the name given here differs in case and must still
        // find it.
        process.start(QStringLiteral(TAMREL_CLI_PATH),
                      {u"--profile"_s, m_profile, u"--password-stdin"_s, u"totp"_s, u"code keeper"_s});
        process.write(password.toUtf8());
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(120000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // A line such as "123456  (17 s left)", with two spaces after the six digits.
        QVERIFY2(QRegularExpression(u"^[0-9]{6}  \\([0-9]+ s left\\)\n$"_s).match(out).hasMatch(), qPrintable(out));

        // With --json the error is an object on standard output, as {"error": {"key":
        // "not_found"}}, so a script can parse failures the same way as results.
        result = cli({u"--password-stdin"_s, u"--json"_s, u"show"_s, u"No such thing"_s}, password);
        QCOMPARE(result.status, 5);
        QCOMPARE(QJsonDocument::fromJson(result.out.toUtf8())[u"error"_s][u"key"_s].toString(), u"not_found"_s);

        // The first eight characters of an id are accepted in place of the whole id or a name.
        result = cli({u"--password-stdin"_s, u"rm"_s, id.left(8)}, password);
        QVERIFY2(result.status == 0, qPrintable(result.err));
    }

    void printsVersionsManualsAndCompletions_data()
    {
        // `words` is what has been typed after the program's name, and its last entry is the word
        // being completed; an empty one means the cursor stands after a space. `completed` is what
        // bash must offer, in that order.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("completed");
        QTest::newRow("tamrel-cli, a command's choices")
            << QStringLiteral(TAMREL_CLI_PATH) << u"tamrel-cli"_s << QStringList{u"list"_s, u"--kind"_s, QString()}
            << u"login card bank"_s;
        // The value of --server has to be skipped. If it were taken for the command, "au" would
        // not be completed to a command's name.
        QTest::newRow("tamrel-cli, commands after a global option's value")
            << QStringLiteral(TAMREL_CLI_PATH) << u"tamrel-cli"_s << QStringList{u"--server"_s, u"https://x"_s, u"au"_s}
            << u"auto-save"_s;
        QTest::newRow("tamrel-cli, a command's options")
            << QStringLiteral(TAMREL_CLI_PATH) << u"tamrel-cli"_s << QStringList{u"auto-save"_s, u"--"_s}
            << u"--server --ca-file --profile --json --password-stdin --pin --verbose --help --version --logins --cards"_s;
        QTest::newRow("tamrel-devserver, commands")
            << QStringLiteral(TAMREL_DEVSERVER_PATH) << u"tamrel-devserver"_s
            << QStringList{u"--data"_s, u"/tmp"_s, QString()} << u"serve provision-demo add-account provision"_s;
    }

    void printsVersionsManualsAndCompletions()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QStringList, words);
        QFETCH(QString, completed);
        // Runs the program with these arguments alone. Version, manual and completion scripts must
        // work without a server, a profile or any input.
        const auto run = [&program](const QStringList& arguments) {
            QProcess process;
            process.start(program, arguments);
            process.waitForFinished(30000);
            return Outcome{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                           QString::fromUtf8(process.readAllStandardError()), false};
        };
        const Outcome version = run({u"--version"_s});
        QCOMPARE(version.status, 0);
        QVERIFY2(version.out.startsWith(name + u' '), qPrintable(version.out));

        // The manual page is well-formed roff: groff warns about nothing.
        const Outcome manual = run({u"--print-man"_s});
        QCOMPARE(manual.status, 0);
        QVERIFY(manual.out.contains(u".SH OPTIONS"_s));
        // The option -ww turns on all warnings and -z drops the formatted page, so whatever groff
        // writes is a complaint and standard error must be empty.
        if (!QStandardPaths::findExecutable(u"groff"_s).isEmpty()) {
            QProcess groff;
            groff.start(u"groff"_s, {u"-man"_s, u"-ww"_s, u"-z"_s});
            groff.write(manual.out.toUtf8());
            groff.closeWriteChannel();
            QVERIFY(groff.waitForFinished(30000));
            QCOMPARE(QString::fromUtf8(groff.readAllStandardError()), QString());
        }

        // The bash completion, run as bash runs it.
        const Outcome script = run({u"--print-completion"_s, u"bash"_s});
        QCOMPARE(script.status, 0);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"completion.bash"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.out.toUtf8());
        file.close();
        // The program's name comes first, as in a real command line. Quoting keeps an empty last
        // word as an element of its own; unquoted it would vanish from the array.
        QStringList quoted{name};
        for (const QString& word : words)
            quoted.append(u'\'' + word + u'\'');
        QProcess bash;
        // For the first row this sets COMP_WORDS=(tamrel-cli 'list' '--kind' '') and COMP_CWORD=3,
        // then calls _tamrel_cli. Bash counts from 0 with the program at 0, so the index of the
        // last word equals the number of words after the name.
        bash.start(u"bash"_s, {u"-c"_s,
                               u"source \"$1\"; COMP_WORDS=(%1); COMP_CWORD=%2; _%3; echo \"${COMPREPLY[*]}\""_s
                                   .arg(quoted.join(u' '))
                                   .arg(words.size())
                                   .arg(QString(name).replace(u'-', u'_')),
                               u"bash"_s, file.fileName()});
        QVERIFY(bash.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), completed);
        QVERIFY2(bash.readAllStandardError().isEmpty(), "the script runs without errors");

        // fish and zsh, where installed, must offer the same words.
        const auto sorted = [](QStringList list) {
            list.sort();
            return list.join(u' ');
        };
        const QString expected = sorted(completed.split(u' '));
        // The file is closed when the function returns, which writes out its contents before the
        // shell reads it.
        const auto scriptFile = [&](const QString& shell) {
            QFile written(dir.filePath(u"completion."_s + shell));
            written.open(QIODevice::WriteOnly);
            written.write(run({u"--print-completion"_s, shell}).out.toUtf8());
            return written.fileName();
        };
        if (const QString fish = QStandardPaths::findExecutable(u"fish"_s); !fish.isEmpty()) {
            QProcess process;
            // fish completes a whole command line given as text. An empty last word leaves a space
            // at the end of the joined line, "tamrel-cli list --kind ", which puts the cursor on a
            // new word.
            process.start(fish, {u"-c"_s, u"source $argv[1]; complete -C $argv[2]"_s, scriptFile(u"fish"_s),
                                 QStringList(QStringList{name} + words).join(u' ')});
            QVERIFY(process.waitForFinished(30000));
            // Each line is a word, possibly followed by a tab and a description; only the word
            // counts.
            QStringList offered;
            for (const QString& line :
                 QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
                offered.append(line.section(u'\t', 0, 0));
            // fish filters by what is typed, and ends a file name's completion with its folder.
            QCOMPARE(sorted(offered), expected);
        }
        if (const QString zsh = QStandardPaths::findExecutable(u"zsh"_s); !zsh.isEmpty()) {
            // compadd stands in for the completion system: it prints what it is handed.
            QProcess process;
            // zsh counts its words from 1, so CURRENT is one more than bash's index: 4 for the
            // first row. The replacement for compadd drops its first argument and prints the rest.
            process.start(zsh, {u"-c"_s,
                                u"compadd() { shift; print -r -- \"$@\"; }; source $1 >/dev/null; "
                                "words=(%1); CURRENT=%2; _%3"_s.arg(quoted.join(u' '))
                                    .arg(words.size() + 1)
                                    .arg(QString(name).replace(u'-', u'_')),
                                u"zsh"_s, scriptFile(u"zsh"_s)});
            QVERIFY(process.waitForFinished(30000));
            const QString typed = words.constLast();
            QStringList offered = QString::fromUtf8(process.readAllStandardOutput()).simplified().split(u' ');
            // The replaced compadd does not filter by what is typed, as the real one would, so it
            // is done here: "au" keeps "auto-save", and an empty word keeps everything.
            offered.removeIf([&typed](const QString& word) { return !word.startsWith(typed); });
            QCOMPARE(sorted(offered), expected);
        }

        // A shell without a completion script is a usage error, with the same status as an
        // argument that is not valid.
        QCOMPARE(run({u"--print-completion"_s, u"tcsh"_s}).status, 2);
    }

    void refusesArgumentsThatAreNotUtf8()
    {
        // Octal 351 is the byte 0xE9, which in UTF-8 must be followed by two more bytes and is
        // invalid alone. It has to come from the shell's printf, since a QString passed to
        // QProcess would be encoded properly. The six common arguments, "generate" and
        // "--separator" come first, so the bad word is number 9.
        const Outcome result = shell(u"\"$0\" \"$@\" generate --separator \"$(printf '\\351')\""_s);
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(u"argument 9 is not valid UTF-8"_s), qPrintable(result.err));
    }
};

// Runs on a QCoreApplication, so the tests start without a display; the one that needs the
// clipboard checks for it and skips itself.
QTEST_GUILESS_MAIN(TestCliEndToEnd)
#include "TestCliEndToEnd.moc"
