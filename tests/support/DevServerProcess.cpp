/*
 * Launches the program and polls its output until a loopback origin shows up.
 */
#include "tests/support/DevServerProcess.h"

#include <QRegularExpression>

namespace tamrel::test {

QString startDevServerProcess(QProcess& server, const QString& program, const QStringList& arguments)
{
    server.setProgram(program);
    server.setArguments(arguments);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start();
    static const QRegularExpression announced(QStringLiteral("https://127\\.0\\.0\\.1:\\d+"));
    QString log;
    // Each wait lasts at most 100 ms, so 200 rounds bound the search at 20 s.
    for (int i = 0; i < 200; ++i) {
        server.waitForReadyRead(100);
        // Reads are accumulated, since the announcement may follow other output.
        log += QString::fromUtf8(server.readAll());
        const QRegularExpressionMatch match = announced.match(log);
        if (match.hasMatch())
            return match.captured();
    }
    return {};
}

} // namespace tamrel::test
