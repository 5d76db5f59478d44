#include "host/AppConfig.h"

#include <QUrl>

// The build passes these for this file only, so changing a deployment value recompiles one file.
#ifndef TAMREL_SERVER_ORIGIN
#error "TAMREL_SERVER_ORIGIN must be defined by the build"
#endif
#ifndef TAMREL_SERVER_CA_PEM
#define TAMREL_SERVER_CA_PEM ""
#endif
#ifndef TAMREL_UPDATE_ENDPOINT
#define TAMREL_UPDATE_ENDPOINT ""
#endif
#ifndef TAMREL_UPDATE_PUBKEY
#define TAMREL_UPDATE_PUBKEY ""
#endif
#ifndef TAMREL_SELF_UPDATE
#error "TAMREL_SELF_UPDATE must be defined by the build"
#endif
#ifndef TAMREL_WEBSITE_HOST
#define TAMREL_WEBSITE_HOST "tamrel.example"
#endif

namespace tamrel::host {

QString AppConfig::packageDescription()
{
    return QStringLiteral("Tamrel \u2014 zero-knowledge password manager (desktop)");
}

QString AppConfig::serverOrigin()
{
    return QStringLiteral(TAMREL_SERVER_ORIGIN);
}

QByteArray AppConfig::serverCaPem()
{
    return QByteArrayLiteral(TAMREL_SERVER_CA_PEM);
}

QString AppConfig::updateEndpoint()
{
    return QStringLiteral(TAMREL_UPDATE_ENDPOINT);
}

QString AppConfig::updatePublicKey()
{
    return QStringLiteral(TAMREL_UPDATE_PUBKEY);
}

bool AppConfig::selfUpdate()
{
    return TAMREL_SELF_UPDATE != 0;
}

QString AppConfig::websiteHost()
{
    return QStringLiteral(TAMREL_WEBSITE_HOST);
}

bool AppConfig::isHttpsOrigin(const QString& origin)
{
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return false;
    // Comparing the text with the URL rebuilt from its parts rejects anything beyond scheme, host and port,
    // including a trailing slash and upper-case letters that would make prefix checks unreliable.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                   .toString(QUrl::FullyEncoded) == origin &&
           url.path().isEmpty() && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

} // namespace tamrel::host
