// The avatar brand table: the compiled-in table is the one the avatars are drawn from, and the address
// lookup follows the longest-domain rule without being fooled by look-alike hosts.

#include "ui/vault/BrandTable.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using tamrel::ui::Brand;
using tamrel::ui::BrandTable;

namespace {

// The brands in table order, group by group, as the other clients of the account list them.
const QStringList expectedSlugs =
    QStringLiteral(
        "google gmail youtube wikipedia medium quora imdb goodreads tripadvisor "
        "facebook instagram x threads tiktok snapchat reddit pinterest tumblr discord twitch vimeo dailymotion "
        "whatsapp messenger telegram signal viber zoom "
        "netflix spotify hbo deezer soundcloud "
        "steam epicgames playstation roblox ubisoft riotgames "
        "paypal stripe visa mastercard americanexpress wise revolut binance coinbase bitcoin ethereum tether "
        "shopify ebay aliexpress alibabadotcom ikea zara nike adidas uber airbnb bookingdotcom emirates qatarairways "
        "turkishairlines "
        "notion trello figma dropbox googledrive mega zoho protonmail proton wordpress wix godaddy namecheap "
        "cloudflare "
        "vercel render digitalocean github gitlab bitbucket claude anthropic duolingo coursera udemy khanacademy "
        "apple icloud samsung huawei xiaomi oppo vivo oneplus sony lg nokia motorola android ios linux ubuntu lenovo "
        "dell hp asus acer intel nvidia amd tesla bmw hyundai kia")
        .split(u' ');

// Turns "no brand" into an empty string, so a data row can expect a miss by giving QString() and
// no test has to dereference a null pointer.
QString slugOf(const Brand* brand)
{
    return brand ? brand->slug : QString();
}

} // namespace

// The lookups run mostly against the shipped table. Rules that its data cannot show are tested on
// a small table parsed from JSON in the test itself.
class TestBrandTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sharedTableHoldsEveryBrandInOrder()
    {
        const BrandTable& table = BrandTable::shared();
        QStringList slugs;
        for (const Brand& brand : table.brands())
            slugs.append(brand.slug);
        // The count is compared first, since a differing number is easier to read than two long
        // lists. A new brand needs this number raised and its slug put into `expectedSlugs` at its
        // place in the table.
        QCOMPARE(slugs.size(), 119);
        QCOMPARE(slugs, expectedSlugs);

        QSet<QString> domains;
        for (const Brand& brand : table.brands()) {
            QVERIFY2(!brand.title.isEmpty(), qPrintable(brand.slug));
            QVERIFY2(brand.color().isValid(), qPrintable(brand.slug));
            // SVG path data has to open with a move command, absolute `M` or relative `m`; without
            // one nothing is drawn.
            QVERIFY2(brand.path.startsWith(u'M') || brand.path.startsWith(u'm'), qPrintable(brand.slug));
            for (const QString& domain : brand.domains) {
                // The set spans all brands, so a domain may stand only once in the whole table.
                // This keeps the choice between two brands free of ties in the shipped data.
                QVERIFY2(!domains.contains(domain), qPrintable(domain + u" listed twice"_s));
                domains.insert(domain);
            }
        }
        // Comparing addresses shows that repeated calls give the same table and not an equal copy.
        QCOMPARE(&BrandTable::shared(), &table);
        QCOMPARE(table.brandBySlug(u"paypal"_s)->title, u"PayPal"_s);
    }

    void brandForUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("slug");

        QTest::newRow("the brand's own domain") << u"https://paypal.com"_s << u"paypal"_s;
        QTest::newRow("below the domain") << u"https://www.paypal.com/signin?x=1"_s << u"paypal"_s;
        QTest::newRow("parent domain of another brand") << u"https://accounts.google.com/"_s << u"google"_s;
        // `mail.google.com` matches both `google.com` and the longer `mail.google.com`; the longer
        // one decides, giving gmail.
        QTest::newRow("sub-domain listed by a brand beats its parent")
            << u"https://mail.google.com/mail/u/0"_s << u"gmail"_s;
        // Here the listed domain is itself a sub-domain: `a.drive.google.com` lies below
        // `drive.google.com`, which is longer than `google.com`.
        QTest::newRow("below such a sub-domain") << u"https://a.drive.google.com"_s << u"googledrive"_s;
        QTest::newRow("sub-domain brand vs its parent brand") << u"https://mail.proton.me"_s << u"protonmail"_s;
        QTest::newRow("the parent brand keeps the rest") << u"https://account.proton.me"_s << u"proton"_s;
        QTest::newRow("a second domain of a brand") << u"https://twitter.com/home"_s << u"x"_s;
        QTest::newRow("a domain other than slug.com") << u"https://www.twitch.tv"_s << u"twitch"_s;
        // Host names do not depend on case, so the lookup must not either, though brandBySlug
        // does.
        QTest::newRow("host in upper case") << u"HTTPS://WWW.PayPal.COM/"_s << u"paypal"_s;
        QTest::newRow("user, port and path") << u"https://me@www.paypal.com:8443/a/b"_s << u"paypal"_s;
        QTest::newRow("surrounding blanks") << u"  https://paypal.com  "_s << u"paypal"_s;
        QTest::newRow("another scheme with a host") << u"ftp://files.dropbox.com"_s << u"dropbox"_s;
        // Without a scheme and `//`, URL syntax reads the text as a path, so there is no host to
        // look up.
        QTest::newRow("no scheme") << u"paypal.com"_s << QString();
        QTest::newRow("no scheme with path") << u"www.paypal.com/login"_s << QString();
        // The host ends in the letters `paypal.com`, but a match must begin at a label: either the
        // whole host or right after a dot.
        QTest::newRow("suffix without a dot") << u"https://notpaypal.com"_s << QString();
        // Only the end of a host tells whose it is; this one belongs to `example.net`.
        QTest::newRow("brand domain as a prefix") << u"https://paypal.com.example.net"_s << QString();
        QTest::newRow("domain only in the path") << u"https://example.net/paypal.com"_s << QString();
        // A mailto address has a path but no host, even though a domain follows the `@`.
        QTest::newRow("no host") << u"mailto:someone@paypal.com"_s << QString();
        // The bracket opens an IP literal that is never closed, so the address is not a valid URL.
        QTest::newRow("unparsable") << u"https://[paypal.com"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void brandForUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, slug);
        QCOMPARE(slugOf(BrandTable::shared().brandForUrl(address)), slug);
    }

    // Equal and nested domains do not occur in the shipped table, so a small table shows the tie rule.
    void brandForUrlPrefersLongestThenFirst_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("slug");

        // Two brands list `shared.example`, so length cannot decide and the earlier entry,
        // `first`, wins.
        QTest::newRow("equal domains: first in table order") << u"https://shared.example"_s << u"first"_s;
        QTest::newRow("below equal domains: first") << u"https://www.shared.example"_s << u"first"_s;
        // `shared.example` has 14 characters and `deep.shared.example` 19. The longer match wins
        // although its brand comes last, so a search that stopped at the first hit would fail
        // here.
        QTest::newRow("longer domain listed later wins") << u"https://x.deep.shared.example"_s << u"deep"_s;
        // `aa.example` and `bb.example` are equally long, but only the second matches this host;
        // table order counts among matching domains only.
        QTest::newRow("equally long other domain") << u"https://www.bb.example"_s << u"second"_s;
    }

    void brandForUrlPrefersLongestThenFirst()
    {
        QFETCH(QString, address);
        QFETCH(QString, slug);
        const std::optional<BrandTable> table = BrandTable::fromJson(R"({"brands": [
            {"slug": "first", "title": "First", "hex": "112233", "domains": ["aa.example", "shared.example"], "path": "M0 0h1"},
            {"slug": "second", "title": "Second", "hex": "112233", "domains": ["bb.example", "shared.example"], "path": "M0 0h1"},
            {"slug": "deep", "title": "Deep", "hex": "112233", "domains": ["deep.shared.example"], "path": "M0 0h1"}
        ]})");
        // fromJson gives an empty optional for a table it rejects, so this check has to come
        // before the table is dereferenced.
        QVERIFY(table);
        QCOMPARE(slugOf(table->brandForUrl(address)), slug);
    }

    void brandBySlug_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("found");

        QTest::newRow("exact") << u"paypal"_s << u"paypal"_s;
        QTest::newRow("single letter") << u"x"_s << u"x"_s;
        // Slugs are compared exactly: case, prefix, blanks and domain endings all lead to a miss
        // instead of being tidied up.
        QTest::newRow("mixed case") << u"PayPal"_s << QString();
        QTest::newRow("with the stored prefix") << u"si:paypal"_s << QString();
        QTest::newRow("with a blank") << u"paypal "_s << QString();
        QTest::newRow("a domain") << u"paypal.com"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void brandBySlug()
    {
        QFETCH(QString, slug);
        QFETCH(QString, found);
        QCOMPARE(slugOf(BrandTable::shared().brandBySlug(slug)), found);
    }

    void fromJsonRejectsMalformedTables_data()
    {
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("not JSON") << QByteArray("{brands");
        QTest::newRow("no brand list") << QByteArray(R"({"brand": []})");
        QTest::newRow("no slug") << QByteArray(R"({"brands": [{"hex": "112233", "domains": ["a.b"], "path": "M0"}]})");
        // Five hex digits where a colour needs six.
        QTest::newRow("short colour") << QByteArray(
            R"({"brands": [{"slug": "a", "hex": "11223", "domains": ["a.b"], "path": "M0"}]})");
        // The list is present but empty, which must be refused just like a missing one.
        QTest::newRow("no domains") << QByteArray(
            R"({"brands": [{"slug": "a", "hex": "112233", "domains": [], "path": "M0"}]})");
        QTest::newRow("no path") << QByteArray(R"({"brands": [{"slug": "a", "hex": "112233", "domains": ["a.b"]}]})");
    }

    void fromJsonRejectsMalformedTables()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!BrandTable::fromJson(json));
    }
};

// These tests need no windows, so a core application without a display connection is enough.
QTEST_GUILESS_MAIN(TestBrandTable)
#include "TestBrandTable.moc"
