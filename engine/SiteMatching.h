#pragma once

#include <QString>

#include <optional>

namespace tamrel::engine {

// Where a page or an item lives, for matching one against the other: the host in lower case without a
// trailing dot, and its registrable domain under the public-suffix list with private suffixes included
// ("a.github.io" for "x.a.github.io"). The domain is nothing for an IP address and for a host that is
// itself a public suffix.
struct Site
{
    QString host;
    std::optional<QString> domain;

    bool operator==(const Site&) const = default;
};

// The site of a page's address: an absolute URL with the scheme https; anything else, or an address that
// does not parse, gives nothing. Pure; thread-safe.
std::optional<Site> siteFromPageUrl(const QString& url);

// The site of an item's stored address: trimmed; empty gives nothing; without a scheme ("letters://") it is
// read as https; the schemes https and http give a site. Pure; thread-safe.
std::optional<Site> siteFromItemUrl(const QString& url);

// How well a page's site matches an item's: 2 for the same host, 1 when the page has a registrable domain and
// the item has the same one, 0 otherwise. Pure.
int matchLevel(const Site& page, const Site& item);

// The registrable domain of `host` (any case, one trailing dot allowed), from the system's public-suffix
// list; nothing for an IP address, an empty host or a public suffix. Thread-safe.
std::optional<QString> registrableDomain(const QString& host);

} // namespace tamrel::engine
