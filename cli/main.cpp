#include "cli/AgentClient.h"
#include "cli/AgentMain.h"
#include "cli/CliApp.h"
#include "cli/CliHost.h"
#include "cli/ProfileIdentifier.h"
#include "host/AppConfig.h"
#include "host/ProcessHardening.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace tamrel;

namespace {

// Standard error carries the command's own errors, which scripts read; log lines appear only on request.
void discardLogLine(QtMsgType, const QMessageLogContext&, const QString&) {}

bool wantsLogLines(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0)
            return true;
    }
    return false;
}

// A command lives well under a second and goes through buffers of megabytes (the answer, its parsed form,
// the offline copy, TLS buffers), each freed soon after. Left to itself, the allocator maps each such buffer
// afresh and hands freed heap back at once, so every one is paid for again in page faults, which cost as much
// as the work itself at 1,000 items. Here buffers up to 16 MiB come from the heap and freed heap is kept until
// the command exits; larger ones are still mapped apart, so the peak of a large vault stays where it was. The
// agent lives long and keeps the allocator's defaults.
void keepFreedMemoryForOneCommand()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    host::hardenProcess();
    const bool agent = argc > 1 && std::strcmp(argv[1], cli::kServeAgentArgument) == 0;
    if (!agent)
        keepFreedMemoryForOneCommand();

    // OpenSSL's exit handler would delete its per-thread key while the thread pool's workers (key
    // derivation, decryption) are still ending, stranding their error state; the process ends anyway.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

    if (wantsLogLines(argc, argv))
        qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
    else
        qInstallMessageHandler(discardLogLine);

    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(host::AppConfig::identifier());
    QCoreApplication::setApplicationName(cli::profileIdentifier({}));
    QCoreApplication::setApplicationVersion(host::AppConfig::version());
    if (agent)
        return cli::runAgent(application);

    QTextStream out(stdout);
    QTextStream err(stderr);
    cli::CliHost host(QCoreApplication::applicationFilePath());
    cli::CliApp app(host.environment(out, err));
    // The raw bytes: QCoreApplication::arguments() would quietly turn what is not UTF-8 into U+FFFD.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));

    int status = cli::ExitError;
    QCoro::connect(app.run(std::move(arguments)), &application, [&](int result) {
        status = result;
        // Queued: a command that finishes before the event loop starts must still end it.
        QMetaObject::invokeMethod(
            &application, [result] { QCoreApplication::exit(result); }, Qt::QueuedConnection);
    });
    application.exec();
    return status;
}
