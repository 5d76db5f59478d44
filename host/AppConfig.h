#pragma once

#include "host/AppIdentifier.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace tamrel::host {

// The configuration compiled into the program; nothing is read from disk at start. The deployment values
// (server origin, its extra certificate authority, the update endpoint and key, the website host) come from
// the build settings. Every accessor is safe from any thread.
class AppConfig
{
public:
    static QString productName() { return QStringLiteral("Tamrel"); }
    static QString version() { return QStringLiteral("0.10.5"); }
    // Also the credential-store service and the name of the application-data folder.
    static QString identifier() { return QLatin1String(kAppIdentifier); }
    static QString packageName() { return QStringLiteral("tamrel-desktop"); }
    static QString packageDescription();

    static QString windowLabel() { return QStringLiteral("main"); }
    static QString windowTitle() { return productName(); }
    static QSize windowSize() { return {1100, 760}; }
    static QSize windowMinimumSize() { return {380, 560}; }

    // Scheme, host and optional port of the server, no trailing slash; the HTTP bridge allows only URLs
    // under it.
    static QString serverOrigin();
    // True when serverOrigin() is a bare https origin; the host refuses to start otherwise.
    static bool serverOriginIsValid() { return isHttpsOrigin(serverOrigin()); }
    // PEM text of the certificate authority trusted in addition to the system roots; empty when none.
    static QByteArray serverCaPem();
    static QString updateEndpoint();
    // The base64 line of the minisign public key that signs releases; empty when none was configured.
    static QString updatePublicKey();
    // False in a build for a system package: its package manager replaces the programs, so the host has no
    // update commands and the settings say where updates come from.
    static bool selfUpdate();
    static QString websiteHost();

    // "https://host[:port]" with nothing after it (no user, path, query or fragment).
    static bool isHttpsOrigin(const QString& origin);
};

} // namespace tamrel::host
