#include "bench/BenchDevServer.h"

#include <QRegularExpression>

namespace tamrel::bench {

QString startDevServer(QProcess& server, const QString& program, const QString& dataDir, const QString& caDir,
                       QTextStream& out)
{
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(program, {QStringLiteral("serve"), QStringLiteral("--data"), dataDir, QStringLiteral("--ca-dir"),
                           caDir, QStringLiteral("--port"), QStringLiteral("0")});
    static const QRegularExpression announced(QStringLiteral("https://127\\.0\\.0\\.1:\\d+"));
    QString origin;
    QString log;
    for (int i = 0; i < 200 && origin.isEmpty(); ++i) {
        server.waitForReadyRead(100);
        log += QString::fromUtf8(server.readAll());
        origin = announced.match(log).captured();
    }
    if (origin.isEmpty()) {
        out << "the development server did not start:\n" << log;
        return {};
    }
    QObject::connect(&server, &QProcess::readyRead, &server, [&server] { server.readAll(); });
    return origin;
}

} // namespace tamrel::bench
