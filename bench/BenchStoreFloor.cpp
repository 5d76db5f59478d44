// The least `tamrel-cli status` has to do before it can answer: start Qt, reach the session bus and read one
// entry of the Secret Service (through QtKeychain, as the command does). Used by bench_cli_start.

#include <QCoreApplication>
#include <QTextStream>

#include <qt6keychain/keychain.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QKeychain::ReadPasswordJob job(QStringLiteral("com.tamrel.bench.floor"));
    job.setAutoDelete(false);
    job.setKey(QStringLiteral("session"));
    QObject::connect(&job, &QKeychain::Job::finished, &application, [] { QCoreApplication::quit(); });
    job.start();
    application.exec();
    // No entry is the expected answer; any other error means the store was not reached.
    const bool reached = job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    QTextStream(stdout) << (reached ? "reached\n" : "unreachable\n");
    return reached ? 0 : 1;
}
