/*
 * Builds one tab-separated line per message for the log file, whose path is fixed at construction,
 * and echoes the message on standard output.
 */
#include "server/Outbox.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <utility>

namespace tamrel::server {

Outbox::Outbox(QString dataDir) : m_path(filePath(dataDir)) {}

QString Outbox::filePath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("outbox.log"));
}

void Outbox::send(const QString& time, const QString& address, const QString& text)
{
    const QString line = time + u'\t' + address + u'\t' + text + u'\n';
    QFile file(m_path);
    // Append keeps earlier messages, and the permissions apply when this call creates the file.
    if (file.open(QIODevice::Append | QIODevice::Text, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.write(line.toUtf8());
    QTextStream out(stdout);
    out << "mail to " << address << ": " << text << Qt::endl;
}

} // namespace tamrel::server
