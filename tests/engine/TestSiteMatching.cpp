/*
 * Checks how web addresses are reduced to a Site, a normalised host with an optional registrable
 * domain, and how closely two sites match. Page addresses and stored item addresses go through
 * separate parsers: a page must be https, while an item may also be http or have no scheme.
 * matchLevel then compares the results, giving 2 for the same host, 1 for different hosts under
 * one registrable domain and 0 otherwise. Hosts without such a domain, like IP addresses and bare
 * public suffixes, can match only by equality.
 */
#include "engine/SiteMatching.h"

#include <QTest>

using namespace tamrel::engine;

namespace {

// An empty text stands for "no domain".
std::optional<QString> domainOrNothing(const QString& text)
{
    // An optional holding an empty string is not equal to an empty optional, so the code under
    // test must return no domain at all and not a blank one.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TestSiteMatching : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sitesOfAddresses_data()
    {
        QTest::addColumn<bool>("page"); // page address (https only) or item address
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("hasSite");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("domain");
        const QString none;
        QTest::newRow("page: https") << true << QStringLiteral("https://accounts.example.com/login?next=/") << true
                                     << QStringLiteral("accounts.example.com") << QStringLiteral("example.com");
        // The host is lowered first. As co.uk is a public suffix of two labels, the registrable
        // domain keeps three.
        QTest::newRow("page: upper case") << true << QStringLiteral("HTTPS://Shop.Example.CO.UK/Cart") << true
                                          << QStringLiteral("shop.example.co.uk") << QStringLiteral("example.co.uk");
        QTest::newRow("page: trailing dot") << true << QStringLiteral("https://www.example.com./") << true
                                            << QStringLiteral("www.example.com") << QStringLiteral("example.com");
        // github.io is listed as a public suffix, so each name directly below it is a registrable
        // domain of its own, and here host and domain are the same.
        QTest::newRow("page: private suffix") << true << QStringLiteral("https://alice.github.io/blog") << true
                                              << QStringLiteral("alice.github.io") << QStringLiteral("alice.github.io");
        QTest::newRow("page: a public suffix itself")
            << true << QStringLiteral("https://github.io/") << true << QStringLiteral("github.io") << none;
        // The port is dropped. An IP address has no registrable domain; cutting it like a name
        // would yield something like 0.1.
        QTest::newRow("page: IPv4 address")
            << true << QStringLiteral("https://192.168.0.1:8443/") << true << QStringLiteral("192.168.0.1") << none;
        // The brackets stay part of the host.
        QTest::newRow("page: IPv6 address")
            << true << QStringLiteral("https://[::1]/") << true << QStringLiteral("[::1]") << none;
        QTest::newRow("page: http") << true << QStringLiteral("http://example.com/") << false << none << none;
        QTest::newRow("page: other scheme") << true << QStringLiteral("ftp://example.com/") << false << none << none;
        // A page address has to carry its scheme. The same kind of text is accepted from an item,
        // where https is assumed.
        QTest::newRow("page: no scheme") << true << QStringLiteral("example.com") << false << none << none;
        QTest::newRow("page: not an address")
            << true << QStringLiteral("https://exa mple.com/") << false << none << none;
        QTest::newRow("item: no scheme is https")
            << false << QStringLiteral("  login.example.com/path  ") << true << QStringLiteral("login.example.com")
            << QStringLiteral("example.com");
        QTest::newRow("item: http in upper case") << false << QStringLiteral("HTTP://Example.com") << true
                                                  << QStringLiteral("example.com") << QStringLiteral("example.com");
        // The text before the colon could be taken for a scheme, but here it is the host and 8080
        // the port.
        QTest::newRow("item: port without scheme")
            << false << QStringLiteral("intranet.example.org:8080") << true << QStringLiteral("intranet.example.org")
            << QStringLiteral("example.org");
        QTest::newRow("item: other scheme")
            << false << QStringLiteral("android://com.example.app") << false << none << none;
        // Nothing is left after trimming, so there is no site, and not a site with an empty host.
        QTest::newRow("item: blank") << false << QStringLiteral(" \t ") << false << none << none;
    }

    void sitesOfAddresses()
    {
        QFETCH(bool, page);
        QFETCH(QString, url);
        QFETCH(bool, hasSite);
        QFETCH(QString, host);
        QFETCH(QString, domain);
        const std::optional<Site> site = page ? siteFromPageUrl(url) : siteFromItemUrl(url);
        // Has to come before the block below: once it passes, a missing site was an expected one,
        // and host and domain have nothing to be compared with.
        QCOMPARE(site.has_value(), hasSite);
        if (site) {
            QCOMPARE(site->host, host);
            QCOMPARE(site->domain, domainOrNothing(domain));
        }
    }

    void matchLevels_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("level");
        QTest::newRow("same host") << QStringLiteral("https://login.example.com/a")
                                   << QStringLiteral("https://LOGIN.example.com/b") << 2;
        // The scheme plays no part in the level; only hosts and domains are compared.
        QTest::newRow("same host, item over http")
            << QStringLiteral("https://example.com") << QStringLiteral("http://example.com") << 2;
        QTest::newRow("sibling host") << QStringLiteral("https://login.example.com")
                                      << QStringLiteral("www.example.com") << 1;
        QTest::newRow("different registrable domains")
            << QStringLiteral("https://example.com") << QStringLiteral("https://example.org") << 0;
        // If github.io counted as an ordinary domain, these two would share it and reach level 1,
        // offering one user's items on another user's site.
        QTest::newRow("different private suffix sites")
            << QStringLiteral("https://alice.github.io") << QStringLiteral("https://bob.github.io") << 0;
        QTest::newRow("inside one private suffix site")
            << QStringLiteral("https://docs.alice.github.io") << QStringLiteral("alice.github.io") << 1;
        // The addresses differ only in the first number. Their common ending must not count as a
        // shared domain.
        QTest::newRow("IP addresses only by equality")
            << QStringLiteral("https://192.168.0.1") << QStringLiteral("https://10.168.0.1") << 0;
        QTest::newRow("same IP address") << QStringLiteral("https://10.0.0.1:8443") << QStringLiteral("10.0.0.1") << 2;
        // The page has no registrable domain, so it cannot match an item below it, even though the
        // item's host ends in the page's host.
        QTest::newRow("page on a public suffix")
            << QStringLiteral("https://co.uk") << QStringLiteral("https://example.co.uk") << 0;
    }

    void matchLevels()
    {
        QFETCH(QString, page);
        QFETCH(QString, item);
        QFETCH(int, level);
        const std::optional<Site> pageSite = siteFromPageUrl(page);
        const std::optional<Site> itemSite = siteFromItemUrl(item);
        // Both addresses must parse before they are dereferenced; a row with an unusable address
        // fails here and not as level 0.
        QVERIFY(pageSite && itemSite);
        QCOMPARE(matchLevel(*pageSite, *itemSite), level);
    }

    // Calls registrableDomain directly with hosts that no address parser has cleaned, so it must
    // lower the case and drop the trailing dot itself.
    void registrableDomainNormalisesTheHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("domain");
        QTest::newRow("upper case") << QStringLiteral("WWW.Example.CO.UK") << QStringLiteral("example.co.uk");
        QTest::newRow("trailing dot") << QStringLiteral("a.b.example.com.") << QStringLiteral("example.com");
        QTest::newRow("IPv4 address") << QStringLiteral("10.0.0.1") << QString();
        // An empty host is valid input and simply has no domain.
        QTest::newRow("empty") << QString() << QString();
    }

    void registrableDomainNormalisesTheHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, domain);
        QCOMPARE(registrableDomain(host), domainOrNothing(domain));
    }
};

QTEST_GUILESS_MAIN(TestSiteMatching)
#include "TestSiteMatching.moc"
