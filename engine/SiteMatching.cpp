#include "engine/SiteMatching.h"

#include "crypto/TextTrim.h"

#include <QRegularExpression>
#include <QUrl>

#include <libpsl.h>

namespace tamrel::engine {
namespace {

const psl_ctx_t* publicSuffixList()
{
    // The newer of the list built into libpsl and the system's copy; loaded once, kept for the process.
    static const psl_ctx_t* const list = psl_latest(nullptr);
    return list;
}

bool isNumericLabel(QStringView label)
{
    if (label.isEmpty())
        return false;
    if (label.startsWith(u"0x", Qt::CaseInsensitive)) {
        for (const QChar c : label.mid(2)) {
            const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
            if (!hex)
                return false;
        }
        return true;
    }
    for (const QChar c : label) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// libpsl reads an address as a name ("0.1" would get the domain "0.1"). A URL host whose last label is a
// number is an IPv4 address (or no valid host at all), and only IPv6 hosts contain colons.
bool isIpAddress(const QString& host)
{
    if (host.contains(u':') || host.startsWith(u'['))
        return true;
    return isNumericLabel(QStringView(host).mid(host.lastIndexOf(u'.') + 1));
}

QString normalizedHost(const QString& host)
{
    QString lower = host.toLower();
    if (lower.endsWith(u'.'))
        lower.chop(1);
    return lower;
}

std::optional<Site> siteOf(const QUrl& url)
{
    // The ACE form, so that a host typed in Unicode and its punycode form are the same site.
    QString host = normalizedHost(url.host(QUrl::FullyEncoded));
    if (host.isEmpty())
        return std::nullopt;
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return Site{host, registrableDomain(host)};
}

QUrl parseAbsolute(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative())
        return {};
    return url;
}

} // namespace

std::optional<QString> registrableDomain(const QString& host)
{
    const QString lower = normalizedHost(host);
    if (lower.isEmpty() || isIpAddress(lower))
        return std::nullopt;
    const psl_ctx_t* list = publicSuffixList();
    if (!list)
        return std::nullopt;
    const QByteArray utf8 = lower.toUtf8();
    const char* domain = psl_registrable_domain(list, utf8.constData());
    if (!domain)
        return std::nullopt;
    return QString::fromUtf8(domain);
}

std::optional<Site> siteFromPageUrl(const QString& url)
{
    const QUrl parsed = parseAbsolute(url);
    if (parsed.scheme().compare(u"https", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return siteOf(parsed);
}

std::optional<Site> siteFromItemUrl(const QString& url)
{
    QString text = crypto::trimWhiteSpace(url);
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!scheme.match(text).hasMatch())
        text.prepend(QStringLiteral("https://"));
    const QUrl parsed = parseAbsolute(text);
    const QString name = parsed.scheme().toLower();
    if (name != QStringLiteral("https") && name != QStringLiteral("http"))
        return std::nullopt;
    return siteOf(parsed);
}

int matchLevel(const Site& page, const Site& item)
{
    if (page.host == item.host)
        return 2;
    if (page.domain && page.domain == item.domain)
        return 1;
    return 0;
}

} // namespace tamrel::engine
