// tamrel-cli with its agent at 10,000 items: `list`, `list --json`, `show`, `copy` and `totp`, each as a fresh
// process the way a shell runs it, timed from start to exit; the median of several rounds; and the first
// `list --json` after an unlock, which finds nothing built yet. Not a CTest: run it inside a desktop session
// or tests/support/test-session.sh (Secret Service, display for the clipboard). CLI measures another build.
//   bench_cli_agent [ITEMS] [ROUNDS] [CLI]

#include "bench/BenchDevServer.h"
#include "server/Database.h"
#include "server/DevCertificate.h"
#include "server/Provisioner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace tamrel;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEmail = u"bench@tamrel.example"_s;
const QString kPassword = u"a bench master password"_s;

// Items as people keep them: mostly logins with addresses and notes, some cards and bank accounts.
QJsonObject realisticItem(int index)
{
    QJsonObject record;
    // Starts with each text field present but empty, so that records of the three kinds have the
    // same keys; the branches below then overwrite the ones their kind uses.
    for (const char* key : {"username", "password", "url", "notes", "totpSecret", "icon", "holder", "number", "expiry",
                            "cvv", "pin", "bankName", "iban", "swift"})
        record.insert(QLatin1String(key), QString());
    QString kind = u"login"_s;
    // Of ten consecutive items, the one ending in 7 is a card, the one ending in 9 a bank account
    // and the other eight are logins.
    if (index % 10 == 7) {
        kind = u"card"_s;
        record.insert(u"holder"_s, u"Amal Haddad"_s);
        record.insert(u"number"_s, u"4111111111111111"_s);
        // Index 17 gives the month 17 % 12 + 1 = 6, padded to 06, and the last digit of the year 7
        // + 17 % 3 = 9: 06/29.
        record.insert(u"expiry"_s, u"%1/2%2"_s.arg(index % 12 + 1, 2, 10, QLatin1Char('0')).arg(7 + index % 3));
        record.insert(u"cvv"_s, u"%1"_s.arg(100 + index % 900));
    } else if (index % 10 == 9) {
        kind = u"bank"_s;
        record.insert(u"bankName"_s, u"Bank %1"_s.arg(index % 40));
        record.insert(u"holder"_s, u"Amal Haddad"_s);
        record.insert(u"iban"_s, u"SA0380000000608010167519"_s);
        record.insert(u"swift"_s, u"RJHISARI"_s);
    } else {
        record.insert(u"username"_s, u"amal.%1@mail.example"_s.arg(index));
        // 7919 shares no factor with 100000, so the first 100,000 indexes give different numbers,
        // scattered rather than rising: 12 gives 95028 and 13 gives 2947.
        record.insert(u"password"_s, u"Xq7!vR2p-%1-kLm9#tZ"_s.arg(index * 7919 % 100000));
        record.insert(u"url"_s, u"https://login.site%1.example/account"_s.arg(index));
        // Logins with an odd index get a secret; the totp command in main depends on its item
        // being one of them.
        if (index % 2 == 1)
            record.insert(u"totpSecret"_s, u"JBFHX9CSUMMI2IFV"_s);
        if (index % 4 == 0)
            record.insert(u"notes"_s, u"Security questions in the paper notebook; renewed %1."_s.arg(2020 + index % 6));
    }
    // The index is padded to five digits, so item 42 is Site 00042; main builds the name it looks
    // up the same way.
    record.insert(u"name"_s, u"%1 %2"_s.arg(kind == u"login"_s  ? u"Site"_s
                                            : kind == u"card"_s ? u"Card"_s
                                                                : u"Bank"_s)
                                 .arg(index, 5, 10, QLatin1Char('0')));
    record.insert(u"kind"_s, kind);
    record.insert(u"category"_s, kind == u"login"_s ? kind : u"finance"_s);
    record.insert(u"favorite"_s, index % 50 == 0);
    record.insert(u"importance"_s, index % 20 == 0 ? u"high"_s : u"normal"_s);
    record.insert(u"folderId"_s, QString());
    record.insert(u"needsReview"_s, false);
    return record;
}

struct Run
{
    int status = -1;
    double ms = 0;
    QString err;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int items = arguments.size() > 1 ? arguments[1].toInt() : 10000;
    const int rounds = arguments.size() > 2 ? arguments[2].toInt() : 15;
    const QString program = arguments.size() > 3 ? arguments[3] : QStringLiteral(TAMREL_CLI_PATH);
    QTextStream out(stdout);

    QTemporaryDir dir;
    // Becomes XDG_RUNTIME_DIR of the client runs, which keeps the agent started here apart from
    // one in the surrounding session.
    QTemporaryDir runtime;
    const QString caDir = dir.filePath(u"ca"_s);
    const QString dataDir = dir.filePath(u"data"_s);
    server::createCertificateAuthority(caDir);
    QElapsedTimer timer;
    timer.start();
    {
        // The end of this block destroys the provisioner and the database before the server
        // process opens the same directory.
        QDir().mkpath(dataDir);
        server::Database database(server::Database::fileInDataDirectory(dataDir));
        server::Provisioner provisioner(database);
        server::NewAccount account;
        account.email = kEmail;
        account.password = kPassword;
        const server::ProvisionedAccount provisioned = provisioner.createAccount(account);
        for (int i = 0; i < items; ++i)
            provisioner.addItem(provisioned, realisticItem(i));
    }
    out << "provisioned " << items << " items in " << timer.elapsed() / 1000.0 << " s\n";
    out.flush();

    QProcess devServer;
    const QString origin = bench::startDevServer(devServer, QStringLiteral(TAMREL_DEVSERVER_PATH), dataDir, caDir, out);
    if (origin.isEmpty())
        return 1;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    QProcessEnvironment withoutAgent = environment;
    // Without this directory the client has no agent to reach, which gives the figure to compare
    // the others with.
    withoutAgent.remove(u"XDG_RUNTIME_DIR"_s);
    const auto cli = [&](const QStringList& words, const QString& input = {},
                         const QProcessEnvironment& env = QProcessEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(env.isEmpty() ? environment : env);
        QElapsedTimer clock;
        // Started before the process, so that loading the program counts as it would in a shell.
        clock.start();
        process.start(program, QStringList{u"--server"_s, origin, u"--ca-file"_s, QDir(caDir).filePath(u"ca.pem"_s),
                                           u"--profile"_s, u"bench"_s} +
                                   words);
        process.write(input.toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(300000);
        return Run{process.exitCode(), double(clock.nsecsElapsed()) / 1e6,
                   QString::fromUtf8(process.readAllStandardError())};
    };

    Run run = cli({u"--password-stdin"_s, u"login"_s, kEmail}, kPassword + u'\n');
    if (run.status != 0) {
        out << "login failed: " << run.err;
        return 1;
    }
    run = cli({u"--password-stdin"_s, u"list"_s}, kPassword + u'\n', withoutAgent);
    out << "list without the agent (key derivation and download): " << run.ms << " ms\n";
    // From here on the agent is unlocked, which is why the measured commands pass no password.
    run = cli({u"--password-stdin"_s, u"unlock"_s}, kPassword + u'\n');
    if (run.status != 0) {
        out << "unlock failed: " << run.err;
        return 1;
    }
    out << "unlock: " << run.ms << " ms\n";

    // With 10,000 items this is item 5001, Site 05001: a login, and odd, so it has a TOTP secret.
    // Another ITEMS must keep that: items / 2 + 1 has to be odd and end in neither 7 nor 9, else
    // there is no such login or no secret for totp.
    const QString wanted = u"Site %1"_s.arg(items / 2 + 1, 5, 10, QLatin1Char('0'));
    // Each label is paired with the words passed to the client. Among 10,000 items eight names
    // contain Site 0999, as 09997 is a card and 09999 a bank account.
    const QList<std::pair<QString, QStringList>> commands{
        {u"list"_s, {u"list"_s}},
        {u"list --json"_s, {u"--json"_s, u"list"_s}},
        // Every item opened, next to nothing printed: what opening costs against what printing does.
        {u"list --search"_s, {u"list"_s, u"--search"_s, u"Site 0999"_s}},
        {u"show"_s, {u"show"_s, wanted}},
        {u"copy"_s, {u"copy"_s, wanted, u"password"_s}},
        {u"totp"_s, {u"totp"_s, wanted}},
    };
    int failures = 0;
    for (const auto& [name, words] : commands) {
        QList<double> times;
        for (int i = 0; i < rounds; ++i) {
            run = cli(words);
            // A failure ends the rounds of this command alone: the rounds before it are still
            // reported, the next command runs, and the exit status becomes 1.
            if (run.status != 0) {
                out << name << " failed: " << run.err;
                ++failures;
                break;
            }
            times.append(run.ms);
        }
        // Without a single good round there is no middle element to read below.
        if (times.isEmpty())
            continue;
        // After sorting, index size / 2 is the median: 15 rounds give index 7, the eighth value.
        // With an even number it is the upper of the two middle ones.
        std::sort(times.begin(), times.end());
        out << QStringLiteral("%1 with the agent, %2 items: median %3 ms (min %4, max %5, %6 rounds)\n")
                   .arg(name.leftJustified(12))
                   .arg(items)
                   .arg(times[times.size() / 2], 0, 'f', 1)
                   .arg(times.first(), 0, 'f', 1)
                   .arg(times.last(), 0, 'f', 1)
                   .arg(times.size());
        out.flush();
    }
    // The first and the second command after each unlock, side by side in the same minutes.
    QList<double> firsts;
    QList<double> seconds;
    for (int i = 0; i < std::min(rounds, 7); ++i) {
        // Locking first makes the unlock start over, so that firsts times a list with nothing
        // built yet and seconds the same command right after it.
        cli({u"lock"_s});
        run = cli({u"--password-stdin"_s, u"unlock"_s}, kPassword + u'\n');
        if (run.status != 0) {
            out << "unlock failed: " << run.err;
            return 1;
        }
        firsts.append(cli({u"--json"_s, u"list"_s}).ms);
        seconds.append(cli({u"--json"_s, u"list"_s}).ms);
    }
    // The elements of an initializer list are const, so each pair is copied, and the sort works on
    // the copy.
    for (auto [name, times] : {std::pair{u"first"_s, firsts}, std::pair{u"second"_s, seconds}}) {
        std::sort(times.begin(), times.end());
        out << QStringLiteral("%1 list --json after unlock, %2 items: median %3 ms (min %4, max %5, %6 rounds)\n")
                   .arg(name.leftJustified(6))
                   .arg(items)
                   .arg(times[times.size() / 2], 0, 'f', 1)
                   .arg(times.first(), 0, 'f', 1)
                   .arg(times.last(), 0, 'f', 1)
                   .arg(times.size());
    }
    cli({u"lock"_s});
    // The server has to be gone before dir is destroyed at the end of main and removes the data
    // directory.
    devServer.kill();
    devServer.waitForFinished();
    return failures == 0 ? 0 : 1;
}
