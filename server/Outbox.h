#pragma once

#include <QString>

namespace tamrel::server {

// Where e-mail would go: there is no mail here, so every message is appended to a file in the data
// directory and printed on standard output.
class Outbox
{
public:
    explicit Outbox(QString dataDir);

    // "outbox.log" in the data directory: one line per message, "<time>\t<address>\t<text>".
    static QString filePath(const QString& dataDir);

    void send(const QString& time, const QString& address, const QString& text);

private:
    QString m_path;
};

} // namespace tamrel::server
