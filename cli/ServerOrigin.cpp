/*
 * Parses a server address strictly and rebuilds it from host and port alone, so that equal origins
 * compare as equal text.
 */
#include "cli/ServerOrigin.h"

#include <QUrl>

namespace tamrel::cli {

std::optional<QString> normalizeServerOrigin(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (const QString path = url.path(); !path.isEmpty() && path != QStringLiteral("/"))
        return std::nullopt;
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(url.host(QUrl::FullyEncoded).toLower());
    // port() is -1 when the address names none. 8443 is kept, while an explicit 443 is dropped.
    if (url.port() != -1 && url.port() != 443)
        origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

} // namespace tamrel::cli
