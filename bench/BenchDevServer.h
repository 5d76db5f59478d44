#pragma once

#include <QProcess>
#include <QString>
#include <QTextStream>

namespace tamrel::bench {

// Starts the development server at `program` on a free loopback port over `dataDir` and `caDir`, and gives the
// origin it announced, or an empty string after telling `out` what it printed instead. From then on its output
// is read and dropped, so that a full pipe never stops it.
QString startDevServer(QProcess& server, const QString& program, const QString& dataDir, const QString& caDir,
                       QTextStream& out);

} // namespace tamrel::bench
