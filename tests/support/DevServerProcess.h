#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tamrel::test {

// Starts the development server program at `program` with `arguments` (its "serve" command) and gives the
// origin it announces, or an empty string when it announced none within 20 s. Its output stays in `server`'s
// merged channel for the caller to read or drop.
QString startDevServerProcess(QProcess& server, const QString& program, const QStringList& arguments);

} // namespace tamrel::test
