/*
 * Starts a development server for the benchmarks through the tests' process helper, then keeps its
 * output pipe drained.
 */
#include "bench/BenchDevServer.h"

#include "tests/support/DevServerProcess.h"

namespace tamrel::bench {

QString startDevServer(QProcess& server, const QString& program, const QString& dataDir, const QString& caDir,
                       QTextStream& out)
{
    // Port 0 lets the system choose, so only the returned origin tells the port.
    const QString origin =
        test::startDevServerProcess(server, program,
                                    {QStringLiteral("serve"), QStringLiteral("--data"), dataDir,
                                     QStringLiteral("--ca-dir"), caDir, QStringLiteral("--port"), QStringLiteral("0")});
    if (origin.isEmpty()) {
        out << "the development server did not start:\n" << QString::fromUtf8(server.readAll());
        return {};
    }
    // Connected only now, since an earlier drain would swallow the output reported on failure.
    QObject::connect(&server, &QProcess::readyRead, &server, [&server] { server.readAll(); });
    return origin;
}

} // namespace tamrel::bench
