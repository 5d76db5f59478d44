#pragma once

#include <QHostAddress>
#include <QString>

namespace tamrel::server {

// Everything `serve` can be told on its command line. Limits of 0 mean "no limit".
struct ServerConfig
{
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8443;                   // 0: any free port
    QString dataDir;                       // SQLite file, e-mail outbox, TLS key and certificate
    QString caDir;                         // the development CA's ca.pem and ca.key
    int pageSize = 100;                    // changes per sync page
    int itemLimit = 0;                     // live items per account
    int deviceLimit = 5;                   // devices per account
    int loginAttempts = 10;                // failed sign-in steps per e-mail address and window
    qint64 loginWindowMs = 15 * 60 * 1000; // the window of loginAttempts
    int tombstoneLimit = 1000;             // deletions remembered per account before sync must reset
    qint64 maxBodyBytes = 8 * 1024 * 1024; // larger request bodies are refused before they are read
    QString manifestFile;                  // served as /desktop/latest.json when set
    QString releaseDir;                    // files served under /desktop/
    bool testHooks = false;                // fault injection under /__test/; loopback only
};

} // namespace tamrel::server
