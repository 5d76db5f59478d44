// tamrel-cli import of a KeePass 4 file (Argon2id, 64 MiB) into an empty account and export of that vault to a
// KeePass file, each a fresh process against the development server over loopback. Wall time is taken here,
// CPU time and peak memory by bench_measure. The same runs over a file of one entry give the fixed costs (start,
// both key derivations, sign-in), which the figures per item leave out. Not a CTest: run it inside a desktop
// session or tests/support/test-session.sh.
//   bench_cli_exchange [ENTRIES]

#include "bench/BenchDevServer.h"
#include "exchange/kdbx/KdbxContent.h"
#include "exchange/kdbx/KdbxCredentials.h"
#include "exchange/kdbx/KdbxWriteOptions.h"
#include "exchange/kdbx/KdbxWriter.h"
#include "server/Database.h"
#include "server/DevCertificate.h"
#include "server/Provisioner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tamrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// The client gets its passwords on standard input, one to a line: the master password first, then
// that of the file. Two different texts make a swapped order fail.
const QString kPassword = u"a bench master password"_s;
const QString kFilePassword = u"the KeePass file's password"_s;

// Entries as a KeePass user keeps them: logins in a score of groups, some with notes or a TOTP secret.
exchange::KdbxContent keepassContent(int entries)
{
    exchange::KdbxContent content;
    for (int group = 0; group < 20; ++group)
        content.groups.append(u"Group %1"_s.arg(group));
    for (int index = 0; index < entries; ++index) {
        exchange::ImportedEntry entry;
        entry.name = u"Site %1"_s.arg(index, 5, 10, QLatin1Char('0'));
        entry.username = u"amal.%1@mail.example"_s.arg(index);
        entry.password = u"Xq7!vR2p-%1-kLm9#tZ"_s.arg(index * 7919 % 100000);
        entry.url = u"https://login.site%1.example/account"_s.arg(index);
        if (index % 4 == 0)
            entry.notes = u"Security questions in the paper notebook; renewed %1."_s.arg(2020 + index % 6);
        if (index % 10 == 3)
            entry.totpSecret = u"JBFHX9CSUMMI2IFV"_s;
        // One entry in five stays without a section. Since 20 is a multiple of 5, these are
        // exactly the indexes that would fall in groups 0, 5, 10 and 15, so those four groups
        // exist but hold no entry.
        if (index % 5 != 0)
            entry.section = content.groups.at(index % 20);
        content.entries.append(entry);
    }
    return content;
}

// Result of one client run. cpu and peakMiB stay 0 when the measuring program leaves no readable
// pair of figures.
struct Measured
{
    int status = -1;
    double seconds = 0; // wall
    double cpu = 0;     // user + system
    double peakMiB = 0;
    QByteArray out;
    QByteArray err;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The figures beyond the fixed costs divide by entries - 1, so the bench needs at least 2
    // entries.
    const int entries = arguments.size() > 1 ? arguments[1].toInt() : 10000;
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString caDir = dir.filePath(u"ca"_s);
    const QString dataDir = dir.filePath(u"data"_s);
    server::createCertificateAuthority(caDir);
    // One account for each file, so that both imports start from an empty vault. profiles, files,
    // imports and exports share one order: index 0 is the single entry, index 1 the full set.
    const QStringList profiles{u"bench-one"_s, u"bench-all"_s};
    {
        // As the block closes, the database is released before the server process opens it.
        QDir().mkpath(dataDir);
        server::Database database(server::Database::fileInDataDirectory(dataDir));
        server::Provisioner provisioner(database);
        for (const QString& profile : profiles) {
            server::NewAccount account;
            account.email = profile + u"@tamrel.example"_s;
            account.password = kPassword;
            provisioner.createAccount(account);
        }
    }

    const exchange::KdbxArgon2Parameters argon2; // 64 MiB, 3 passes, 2 lanes
    const exchange::KdbxCredentials credentials{kFilePassword, std::nullopt};
    QElapsedTimer timer;
    timer.start();
    const QStringList files{dir.filePath(u"one.kdbx"_s), dir.filePath(u"all.kdbx"_s)};
    for (int i = 0; i < 2; ++i) {
        QFile file(files[i]);
        // Empty bytes, a file that does not open and a short write end the bench alike. The file
        // is closed at the end of the pass, so its buffered bytes are written out before a client
        // reads it.
        const QByteArray bytes = exchange::writeKdbx(keepassContent(i == 0 ? 1 : entries), credentials,
                                                     exchange::KdbxCipher::Aes256, argon2);
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            out << "could not write " << files[i] << '\n';
            return 1;
        }
    }
    out << "wrote KeePass files of 1 and " << entries << " entries in " << timer.elapsed() / 1000.0 << " s\n";
    out.flush();

    QProcess devServer;
    const QString origin = bench::startDevServer(devServer, QStringLiteral(TAMREL_DEVSERVER_PATH), dataDir, caDir, out);
    if (origin.isEmpty())
        return 1;

    const QString result = dir.filePath(u"measured"_s);
    const auto cli = [&](const QString& profile, const QStringList& words, const QString& input) {
        // Removes the figures of the previous run, so that a run that writes none is not given
        // them as its own.
        QFile::remove(result);
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        // The measuring program is started, not the client: it takes the path for its figures,
        // then the client's path and arguments. Its own start is therefore part of the wall time.
        process.start(QStringLiteral(TAMREL_BENCH_MEASURE_PATH),
                      QStringList{result, QStringLiteral(TAMREL_CLI_PATH), u"--server"_s, origin, u"--ca-file"_s,
                                  QDir(caDir).filePath(u"ca.pem"_s), u"--profile"_s, profile, u"--password-stdin"_s} +
                          words);
        process.write(input.toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(3600000);
        Measured measured;
        measured.status = process.exitCode();
        measured.seconds = double(clock.nsecsElapsed()) / 1e9;
        measured.out = process.readAllStandardOutput();
        measured.err = process.readAllStandardError();
        QFile figures(result);
        if (figures.open(QIODevice::ReadOnly)) {
            // simplified drops the trailing line break and folds runs of spaces, so the split
            // yields exactly two parts for a file with two numbers. The second is taken as KiB:
            // 102400 becomes 100 MiB.
            const QList<QByteArray> numbers = figures.readAll().simplified().split(' ');
            if (numbers.size() == 2) {
                measured.cpu = numbers[0].toDouble();
                measured.peakMiB = numbers[1].toDouble() / 1024.0;
            }
        }
        return measured;
    };

    for (const QString& profile : profiles) {
        const Measured login = cli(profile, {u"login"_s, profile + u"@tamrel.example"_s}, kPassword + u'\n');
        if (login.status != 0) {
            out << "login failed: " << login.err;
            return 1;
        }
    }

    QList<Measured> imports;
    for (int i = 0; i < 2; ++i) {
        const Measured run =
            cli(profiles[i], {u"--json"_s, u"import"_s, files[i]}, kPassword + u'\n' + kFilePassword + u'\n');
        // Missing keys or output that is not JSON give 0 here, which the check below refuses
        // because at least 1 is expected.
        const int imported =
            QJsonDocument::fromJson(run.out).object().value(u"report").toObject().value(u"imported").toInt();
        // The count has to match as well as the status, since the figures per item below are
        // worked out from entries.
        if (run.status != 0 || imported != (i == 0 ? 1 : entries)) {
            out << "import failed (" << run.status << ", " << imported << " imported): " << run.err << run.out;
            return 1;
        }
        imports.append(run);
    }
    QList<Measured> exports;
    for (int i = 0; i < 2; ++i) {
        // Here the file password is sent twice after the master password, unlike the import, which
        // takes it once.
        const Measured run = cli(profiles[i],
                                 {u"--json"_s, u"export"_s, u"--format"_s, u"kdbx"_s, u"--output"_s,
                                  dir.filePath(u"export-%1.kdbx"_s.arg(i))},
                                 kPassword + u'\n' + kFilePassword + u'\n' + kFilePassword + u'\n');
        if (run.status != 0) {
            out << "export failed: " << run.err << run.out;
            return 1;
        }
        exports.append(run);
    }
    devServer.kill();
    devServer.waitForFinished();

    const Measured& one = imports[0];
    const Measured& all = imports[1];
    // The one-entry run is subtracted to leave the cost of the other entries: 0.9 s and 10.9 s of
    // CPU at 10,000 entries give 10,000 ms / 9,999, about 1 ms.
    const double perItemMs = (all.cpu - one.cpu) * 1000.0 / (entries - 1);
    // The 64 MiB of the file's Argon2 derivation plus 4 MiB per thousand entries: 104 MiB at
    // 10,000.
    const double budgetMiB = 64.0 + 4.0 * entries / 1000.0;
    out << QStringLiteral("import of 1 entry (the fixed costs): %1 s, CPU %2 s, peak %3 MiB\n")
               .arg(one.seconds, 0, 'f', 2)
               .arg(one.cpu, 0, 'f', 2)
               .arg(one.peakMiB, 0, 'f', 1);
    out << QStringLiteral("import of %1 entries: %2 s, CPU %3 s, peak %4 MiB\n")
               .arg(entries)
               .arg(all.seconds, 0, 'f', 2)
               .arg(all.cpu, 0, 'f', 2)
               .arg(all.peakMiB, 0, 'f', 1);
    // If 10,000 entries take 40 s and one takes 2 s, this prints 250 and 9,999 / 38 = 263.
    out << QStringLiteral("  end to end %1 items/s (target >= 200); beyond the fixed costs %2 items/s\n")
               .arg(entries / all.seconds, 0, 'f', 0)
               .arg((entries - 1) / (all.seconds - one.seconds), 0, 'f', 0);
    out << QStringLiteral("  client CPU %1 ms per item beyond the fixed costs (target <= 2)\n")
               .arg(perItemMs, 0, 'f', 3);
    out << QStringLiteral("  peak memory %1 MiB (target <= %2)\n")
               .arg(all.peakMiB, 0, 'f', 1)
               .arg(budgetMiB, 0, 'f', 0);
    out << QStringLiteral("export of 1 item to KeePass: %1 s; of %2 items: %3 s, CPU %4 s, peak %5 MiB\n")
               .arg(exports[0].seconds, 0, 'f', 2)
               .arg(entries)
               .arg(exports[1].seconds, 0, 'f', 2)
               .arg(exports[1].cpu, 0, 'f', 2)
               .arg(exports[1].peakMiB, 0, 'f', 1);
    out << QStringLiteral("  beyond the fixed costs %1 s (target < 5)\n")
               .arg(exports[1].seconds - exports[0].seconds, 0, 'f', 2);
    // The targets are printed beside the figures, not tested, so 0 means that the steps ran, not
    // that the targets were met.
    return 0;
}
