// The vault page's lists without widgets: derived values, the three orders, avatars and their colours.

#include "ui/theme/ItemColors.h"
#include "ui/vault/AvatarChoice.h"
#include "ui/vault/BrandTable.h"
#include "ui/vault/ItemListModel.h"
#include "ui/vault/ItemOrder.h"
#include "ui/vault/VaultListing.h"

#include <QTest>

#include <algorithm>

using namespace tamrel;
using namespace tamrel::ui;
using namespace Qt::StringLiterals;

namespace {

// derivedValues lists kBanks as an existing section. kGone appears in no section list and on no
// item, so it stands for a section that has been removed.
const QString kBanks = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString kGone = QStringLiteral("22222222-2222-4222-8222-222222222222");

// Items start with the same importance and the same time, so sorting by date falls through to the
// name unless a test changes them. The kind must be a name that parseItemKind knows, because its
// value is taken unchecked.
engine::ItemSummary summary(const QString& id, const QString& name, const QString& kind = QStringLiteral("login"))
{
    engine::ItemSummary item;
    item.id = id;
    item.name = name;
    item.kind = engine::parseItemKind(kind).value();
    item.importance = QStringLiteral("normal");
    item.updatedAt = QStringLiteral("2025-01-01T00:00:00.000Z");
    return item;
}

// Own logins, cards and banks, one under review, one in a section, one favourite, and two shared items.
QList<engine::ItemSummary> vaultItems()
{
    // The totals the tests rely on: four logins (a1, a2, a3, s1), two cards (c1, s2) and one bank,
    // seven in all. Without the two shared items that leaves 3, 1 and 1, five in all. The mail
    // item must stay first, since searchKeyFoldsByLocale asks for row 0.
    QList<engine::ItemSummary> items;
    engine::ItemSummary mail = summary(QStringLiteral("a1"), QStringLiteral("Mail"));
    mail.subtitle = QStringLiteral("Amal.Haddad@example.org");
    mail.url = QStringLiteral("https://mail.example.org");
    mail.favorite = true;
    items.append(mail);
    engine::ItemSummary shop = summary(QStringLiteral("a2"), QStringLiteral("Shop"));
    // An item under review still counts as a login, but the list leaves it out until a search
    // finds it.
    shop.needsReview = true;
    items.append(shop);
    engine::ItemSummary bankLogin = summary(QStringLiteral("a3"), QStringLiteral("Bank login"));
    // The section holds this login and the card below, so a section filter has something to count
    // under two kinds.
    bankLogin.folderId = kBanks;
    items.append(bankLogin);
    engine::ItemSummary card = summary(QStringLiteral("c1"), QStringLiteral("Visa"), QStringLiteral("card"));
    card.folderId = kBanks;
    items.append(card);
    items.append(summary(QStringLiteral("b1"), QStringLiteral("Savings"), QStringLiteral("bank")));
    engine::ItemSummary team = summary(QStringLiteral("s1"), QStringLiteral("Team wiki"));
    // A vault name is what makes an item shared. The name itself can be searched too, which the
    // "design" searches depend on.
    team.vault = QStringLiteral("Design Team");
    team.editable = false;
    items.append(team);
    engine::ItemSummary teamCard = summary(QStringLiteral("s2"), QStringLiteral("Team card"), QStringLiteral("card"));
    teamCard.vault = QStringLiteral("Design Team");
    items.append(teamCard);
    return items;
}

// Lists hold row numbers into the index, not items. Turning them into ids keeps the expected
// values readable and independent of the order in vaultItems().
QStringList idsOf(const ItemIndex& index, const QList<int>& rows)
{
    QStringList ids;
    for (int row : rows)
        ids.append(index.at(row).id);
    return ids;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, and a
// slot without such a partner just once. The tests share no state; each builds its own index or
// list.
class TestVaultLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The columns fall into two halves: the first four are the input, the rest the expected
    // listing. "effective" may differ from "section" when the section no longer exists.
    void derivedValues_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("effective");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("counts"); // login, card, bank
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("sectionForNew");

        const QString all = QStringLiteral("all");
        const QString login = QStringLiteral("login");
        // Sorted by "date" with equal dates, so by name.
        QTest::newRow("everything, review item hidden, shared counted without teams tab")
            << false << QString() << login << all << all << QStringList{u"a3"_s, u"a1"_s, u"s1"_s}
            << QList<int>{4, 2, 1} << 7 << QString();
        // Both shared items drop out of the counts and the base, 7 - 2 = 5, and s1 leaves the
        // list. The remaining two are ordered by name: "Bank login", then "Mail".
        QTest::newRow("with a shared collection: own items only")
            << true << QString() << login << all << all << QStringList{u"a3"_s, u"a1"_s} << QList<int>{3, 1, 1} << 5
            << QString();
        // The blanks are trimmed and the case folded, so "  SHO " finds "Shop". The counts stay at
        // 3, 1 and 1, because a search narrows the list but not the numbers on the tabs.
        QTest::newRow("search shows the review item") << true << u"  SHO "_s << login << all << all
                                                      << QStringList{u"a2"_s} << QList<int>{3, 1, 1} << 5 << QString();
        QTest::newRow("search by part of a username, any case")
            << true << u"amal.h"_s << login << all << all << QStringList{u"a1"_s} << QList<int>{3, 1, 1} << 5
            << QString();
        QTest::newRow("search by address") << true << u"mail.example"_s << login << all << all << QStringList{u"a1"_s}
                                           << QList<int>{3, 1, 1} << 5 << QString();
        // Both shared items belong to "Design Team", but s2 is a card and so stays out of the
        // login tab.
        QTest::newRow("search by collection name without teams tab")
            << false << u"design"_s << login << all << all << QStringList{u"s1"_s} << QList<int>{4, 2, 1} << 7
            << QString();
        // Unlike a search, this filter does change the counts: a1 is the only favourite, which
        // gives 1, 0 and 0. The base still holds all five own items.
        QTest::newRow("favourites") << true << QString() << login << u"favorites"_s << u"favorites"_s
                                    << QStringList{u"a1"_s} << QList<int>{1, 0, 0} << 5 << QString();
        // The section contains a3 and c1, hence one login and one card, and the cards tab shows
        // only c1. A new item would go into the selected section, so its id is expected last.
        QTest::newRow("a section, cards tab") << true << QString() << u"card"_s << kBanks << kBanks
                                              << QStringList{u"c1"_s} << QList<int>{1, 1, 0} << 5 << kBanks;
        // kGone is missing from the section list, so the filter falls back to "all" and no section
        // is proposed for a new item. Without the fallback the list would be empty.
        QTest::newRow("a removed section acts as all")
            << true << QString() << login << kGone << all << QStringList{u"a3"_s, u"a1"_s} << QList<int>{3, 1, 1} << 5
            << QString();
        QTest::newRow("no match") << true << u"zzz"_s << login << all << all << QStringList{} << QList<int>{3, 1, 1}
                                  << 5 << QString();
    }
    void derivedValues()
    {
        QFETCH(bool, shared);
        QFETCH(QString, search);
        QFETCH(QString, kind);
        QFETCH(QString, section);
        const ItemIndex index(vaultItems(), QStringLiteral("en"));
        // Only kBanks exists here, which is what makes kGone a removed section.
        const crypto::SectionList sections{{kBanks, QStringLiteral("Banks")}};
        const VaultFilters filters{search, engine::parseItemKind(kind).value(), section, SortMode::Date};

        const VaultListing listing = deriveListing(index, sections, shared, filters);

        QTEST(listing.effectiveFilter, "effective");
        QTEST(idsOf(index, listing.shown), "shown");
        // The outer parentheses keep the commas of the braces from splitting the macro's
        // arguments.
        QTEST((QList<int>{listing.loginCount, listing.cardCount, listing.bankCount}), "counts");
        // The cast matches the column's type, because QTEST compares values of one and the same
        // type.
        QTEST(int(listing.base.size()), "base");
        QTEST(listing.sectionForNew, "sectionForNew");
        // The review list ignores kind, section and search.
        QCOMPARE(idsOf(index, listing.review), QStringList{u"a2"_s});
    }

    void searchKeyFoldsByLocale()
    {
        const ItemIndex index(vaultItems(), QStringLiteral("en"));
        // Blanks and the tab are trimmed at the ends only, and É becomes é. The accent stays,
        // unlike in sorting, where "Ecole" and "École" are equal.
        QCOMPARE(index.searchKey(u"  ÉCOLE Bank\t"_s), u"école bank"_s);
        // A key cannot match across two fields of the same item.
        QVERIFY(!index.matches(0, u"mail\namal"_s));
        QVERIFY(index.matches(0, u"mail"_s));
    }

    // The rows' texts lie side by side: a row whose lower case is longer than its name ("İ" becomes two
    // characters) must not shift its neighbours, and a key must not run on into the next row.
    void searchStaysInsideEachRow()
    {
        // The row that grows comes first, so that a wrong offset would show in both rows after it.
        // "İzmir" has five characters and its lower case six.
        const QList<engine::ItemSummary> items{summary(u"t1"_s, u"İzmir"_s), summary(u"t2"_s, u"Oslo"_s),
                                               summary(u"t3"_s, u"Lima"_s)};
        const ItemIndex index(items, QStringLiteral("en"));
        // The key goes through the index's own folding, so that İ becomes the same two characters
        // on both sides.
        QVERIFY(index.matches(0, index.searchKey(u"İzmir"_s)));
        QVERIFY(index.matches(1, u"oslo"_s));
        QVERIFY(!index.matches(0, u"oslo"_s));
        QVERIFY(index.matches(2, u"lima"_s));
        QVERIFY(!index.matches(1, u"lima"_s));
        // This text would appear only if the second and third rows were searched as one run.
        QVERIFY(!index.matches(1, u"oslolima"_s));
    }

    void teamsRows()
    {
        const ItemIndex index(vaultItems(), QStringLiteral("en"));
        const auto team = QStringLiteral("Design Team");
        // A collection mixes the kinds, and by name "Team card" comes before "Team wiki", so the
        // card s2 leads although s1 was added first.
        QCOMPARE(idsOf(index, collectionRows(index, team, QString(), SortMode::Default)),
                 (QStringList{u"s2"_s, u"s1"_s}));
        // The search text is part of the collection's own name, so it matches both rows and
        // removes nothing.
        QCOMPARE(idsOf(index, collectionRows(index, team, u"design"_s, SortMode::Default)),
                 (QStringList{u"s2"_s, u"s1"_s}));
        QCOMPARE(idsOf(index, collectionRows(index, team, u"wiki"_s, SortMode::Default)), QStringList{u"s1"_s});
    }

    // A refresh that lists the same items must not replay the rows' entrance; another order or set must.
    void modelKnowsWhenItListsTheSameItems()
    {
        // The model is given a shared pointer to the index along with the row numbers, since the
        // numbers mean nothing without the index they were taken from.
        auto first = std::make_shared<const ItemIndex>(vaultItems(), QStringLiteral("en"));
        ItemListModel model;
        model.setRows(first, first->order(SortMode::Default));
        // A second index with equal content, as after a refresh. The comparison has to look at the
        // items, because the two index objects are never the same.
        const ItemIndex refreshed(vaultItems(), QStringLiteral("en"));
        QVERIFY(model.listsSameItems(refreshed, refreshed.order(SortMode::Default)));
        // The same set in another order; the list with its first row dropped, checked further
        // down, is the opposite case of another set.
        QList<int> reversed = refreshed.order(SortMode::Default);
        std::reverse(reversed.begin(), reversed.end());
        QVERIFY(!model.listsSameItems(refreshed, reversed));
        QVERIFY(!model.listsSameItems(refreshed, refreshed.order(SortMode::Default).mid(1)));
        // By name the first row is "Bank login", which was given neither a subtitle nor an
        // address.
        QCOMPARE(model.data(model.index(0), ItemListModel::ThirdValueRole).toString(),
                 QString()); // a login, no address
    }

    // In every row the first item given is not the first one expected. Code that returned the list
    // unsorted would therefore fail each of them.
    void sortOrders_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("items"); // id|name|importance|updatedAt
        QTest::addColumn<QStringList>("expected");

        // Character by character "10" would come before "2", as 1 is less than 2. Read as numbers,
        // 2 comes before 10.
        QTest::newRow("digits as numbers, case ignored")
            << u"en"_s << u"default"_s << QStringList{u"x|bank 10|normal|1"_s, u"y|Bank 2|normal|1"_s}
            << QStringList{u"y"_s, u"x"_s};
        // The names differ only in case, so they count as equal and the id decides. The dates
        // differ on purpose: they play no part in this order.
        QTest::newRow("equal names by id")
            << u"en"_s << u"default"_s << QStringList{u"b|Mail|normal|1"_s, u"a|MAIL|normal|2"_s}
            << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("accents ignored, then id")
            << u"en"_s << u"default"_s << QStringList{u"b|Ecole|normal|1"_s, u"a|École|normal|1"_s}
            << QStringList{u"a"_s, u"b"_s};
        // Arabic names come before the Latin one under this language. The two names that share a
        // word are ordered by number, 2 before 10, so the result is 2, 3, 1, 4.
        QTest::newRow("arabic alphabet and numbers") << u"ar"_s << u"default"_s
                                                     << QStringList{u"1|مصرف 10|normal|1"_s, u"2|بريد|normal|1"_s,
                                                                    u"3|مصرف 2|normal|1"_s, u"4|Amazon|normal|1"_s}
                                                     << QStringList{u"2"_s, u"3"_s, u"1"_s, u"4"_s};
        // One name carries a vowel mark and the other does not. They count as equal, so the id
        // puts a before b.
        QTest::newRow("arabic short vowels ignored")
            << u"ar"_s << u"default"_s << QStringList{u"b|بَنك|normal|1"_s, u"a|بنك|normal|1"_s}
            << QStringList{u"a"_s, u"b"_s};
        // Beta has the newest date and leads. Alpha and Aardvark share a date, so their names
        // decide between them.
        QTest::newRow("date newest first, then name")
            << u"en"_s << u"date"_s
            << QStringList{u"a|Alpha|normal|2024-05-01"_s, u"b|Beta|normal|2025-02-01"_s,
                           u"c|Aardvark|normal|2024-05-01"_s}
            << QStringList{u"b"_s, u"c"_s, u"a"_s};
        // The sensitive item is the oldest and still comes first, while the normal one is the
        // newest and comes last. Between the two important ones June precedes January.
        QTest::newRow("importance first, then newest")
            << u"en"_s << u"importance"_s
            << QStringList{u"today|Normal|normal|2025-12-01"_s, u"old|Secret|sensitive|2024-01-01"_s,
                           u"i1|Older important|important|2025-01-01"_s, u"i2|Newer important|important|2025-06-01"_s}
            << QStringList{u"old"_s, u"i2"_s, u"i1"_s, u"today"_s};
    }
    void sortOrders()
    {
        QFETCH(QString, lang);
        QFETCH(QString, mode);
        QFETCH(QStringList, items);
        QList<engine::ItemSummary> list;
        for (const QString& row : items) {
            // The bar separates the four fields, so a name in the table must not contain one.
            const QStringList parts = row.split(u'|');
            engine::ItemSummary item = summary(parts[0], parts[1]);
            item.importance = parts[2];
            item.updatedAt = parts[3];
            list.append(item);
        }
        const QList<engine::ItemSummary> before = list;

        // The language goes in with every call, because the order of names depends on it.
        const QList<engine::ItemSummary> sorted = sortItems(list, sortModeFromName(mode), lang);

        QStringList ids;
        for (const engine::ItemSummary& item : sorted)
            ids.append(item.id);
        QTEST(ids, "expected");
        QCOMPARE(list.size(), before.size());
        // The caller's list must stay as it was. As no row starts with the item expected first,
        // sorting in place would show here.
        QCOMPARE(list.first().id, before.first().id);
    }

    void sortModeNames()
    {
        QCOMPARE(sortModeFromName(u"importance"_s), SortMode::Importance);
        QCOMPARE(sortModeFromName(u"default"_s), SortMode::Default);
        // Names are matched with their exact case. An unknown or empty one gives Date and not, as
        // the word might suggest, Default.
        QCOMPARE(sortModeFromName(u"Default"_s), SortMode::Date);
        QCOMPARE(sortModeFromName(QString()), SortMode::Date);
    }

    // The icon text is tried first, and its prefix selects a brand (si:), a symbol (lc:) or an
    // emoji (em:). If it is empty or not acceptable, the address decides, and after that the first
    // letter of the name.
    void avatarChoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail"); // letter, brand slug, symbol icon or emoji

        const int letter = int(AvatarChoice::Kind::Letter), brand = int(AvatarChoice::Kind::Brand);
        const int symbol = int(AvatarChoice::Kind::Symbol), emoji = int(AvatarChoice::Kind::Emoji);
        const QString paypalUrl = QStringLiteral("https://www.paypal.com/signin");
        QTest::newRow("brand by slug") << u"Money"_s << QString() << u"si:paypal"_s << brand << u"paypal"_s;
        // A slug with capitals does not have the right form, so the icon text is ignored and the
        // address decides: github, not paypal.
        QTest::newRow("slug in mixed case is automatic")
            << u"Money"_s << u"https://github.com"_s << u"si:PayPal"_s << brand << u"github"_s;
        // The form is right but the table has no such brand. That ends in a letter straight away,
        // although the address alone would have given paypal.
        QTest::newRow("unknown slug of the right form is a letter")
            << u"money"_s << paypalUrl << u"si:nosuchbrand"_s << letter << u"M"_s;
        QTest::newRow("letter beats a known address") << u"pay"_s << paypalUrl << u"letter"_s << letter << u"P"_s;
        // The stored name and the icon's name differ: "Building2" becomes "building-2".
        QTest::newRow("symbol") << u"Home"_s << QString() << u"lc:Building2"_s << symbol << u"building-2"_s;
        QTest::newRow("symbol outside the set is automatic")
            << u"Home"_s << paypalUrl << u"lc:Rocket"_s << brand << u"paypal"_s;
        QTest::newRow("emoji") << u"Cat"_s << QString() << u"em:🐱"_s << emoji << u"🐱"_s;
        // The emoji is two code points, the sun and its variation selector, and both must survive
        // in the text.
        QTest::newRow("sun with its selector") << u"Sun"_s << QString() << u"em:☀️"_s << emoji << u"☀️"_s;
        // There is no address to fall back on, so the automatic choice ends at the letter.
        QTest::newRow("emoji outside the set is automatic")
            << u"Cat"_s << QString() << u"em:🦖"_s << letter << u"C"_s;
        QTest::newRow("automatic by address") << u"x"_s << paypalUrl << QString() << brand << u"paypal"_s;
        QTest::newRow("address without scheme") << u"x"_s << u"paypal.com"_s << QString() << letter << u"X"_s;
        // The host ends with the characters "paypal.com" but not at a dot, so it is a different
        // domain. A plain comparison of endings would show the wrong brand.
        QTest::newRow("host merely ending with a domain")
            << u"x"_s << u"https://notpaypal.com"_s << QString() << letter << u"X"_s;
        // Nothing is left after trimming, and the question mark stands in for the missing letter.
        QTest::newRow("blank name") << u"   "_s << QString() << QString() << letter << u"?"_s;
        QTest::newRow("first code point, trimmed, upper case")
            << u" ölçü"_s << QString() << u"letter"_s << letter << u"Ö"_s;
        QTest::newRow("arabic letter") << u"مصرف"_s << QString() << QString() << letter << u"م"_s;
        // This character takes two UTF-16 units. Taking the first unit alone would give half a
        // character.
        QTest::newRow("astral first character") << u"𝒜bc"_s << QString() << QString() << letter << u"𝒜"_s;
    }
    void avatarChoice()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(QString, icon);
        QFETCH(int, kind);
        QFETCH(QString, detail);

        const AvatarChoice choice = chooseAvatar(name, url, icon, &BrandTable::shared());

        // Comes before the switch because a mismatch ends the test here. The branches then read
        // only the members that belong to the expected kind, such as the brand pointer.
        QCOMPARE(int(choice.kind), kind);
        switch (choice.kind) {
        case AvatarChoice::Kind::Brand:
            QCOMPARE(choice.brand->slug, detail);
            QCOMPARE(choice.background, choice.brand->color());
            break;
        case AvatarChoice::Kind::Symbol:
            QCOMPARE(choice.symbolIcon, detail);
            // A symbol has no colour of its own and takes the one derived from the name, while a
            // brand brings its own.
            QCOMPARE(choice.background, avatarColor(nameColorIndex(name)));
            break;
        // Letters and emoji both keep what they show in the text member.
        default:
            QCOMPARE(choice.text, detail);
        }
        // Until the brand table has loaded, brands are letters.
        if (choice.kind == AvatarChoice::Kind::Brand)
            QCOMPARE(chooseAvatar(name, url, icon, nullptr).kind, AvatarChoice::Kind::Letter);
    }

    // The hash starts at 0 and is multiplied by 31 before each code point is added. Its remainder
    // by the eight avatar colours is the index: "ab" gives 3105 = 388 * 8 + 1, so 1.
    void nameColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("index");
        QTest::newRow("empty") << QString() << 0u;
        QTest::newRow("one letter") << u"a"_s << 1u;                    // 97
        QTest::newRow("two letters") << u"ab"_s << 1u;                  // 97 * 31 + 98 = 3105
        QTest::newRow("wraps at 32 bits") << QString(20, u'z') << 0u;   // 1718487168
        QTest::newRow("untrimmed") << u" a"_s << 1u;                    // 32 * 31 + 97 = 1089
        QTest::newRow("code points, not UTF-16 units") << u"😀"_s << 0u; // 128512; units would give 3
    }
    void nameColour()
    {
        QFETCH(QString, name);
        QTEST(nameColorIndex(name), "index");
    }

    // The answer is either white or the dark #111827, whichever stands out more from the
    // background.
    void contrast_data()
    {
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::newRow("black") << u"#000000"_s << u"#ffffff"_s;
        QTest::newRow("white") << u"#ffffff"_s << u"#111827"_s;
        QTest::newRow("paypal blue") << u"#002991"_s << u"#ffffff"_s;
        QTest::newRow("snapchat yellow") << u"#fffc00"_s << u"#111827"_s;
        // The two greys lie on either side of the switch. By the WCAG ratio white reaches about
        // 4.48 on #777777 and the dark text about 3.96; on #888888 it is about 3.54 against 5.01.
        QTest::newRow("grey 77, white wins") << u"#777777"_s << u"#ffffff"_s;
        QTest::newRow("grey 88, dark wins") << u"#888888"_s << u"#111827"_s;
        // 10 / 255 is about 0.039, below the point where the sRGB curve changes from a straight
        // line to a power.
        QTest::newRow("low channel on the linear part") << u"#0a0a0a"_s << u"#ffffff"_s;
    }
    void contrast()
    {
        QFETCH(QString, background);
        QFETCH(QString, text);
        // QColor::name() writes lower-case #rrggbb, so the expected texts must be written the same
        // way.
        QCOMPARE(contrastingTextColor(QColor(background)).name(), text);
    }

    // The converted colours against independently published sRGB equivalents of the same OKLCH values.
    void oklchConversion_data()
    {
        QTest::addColumn<int>("table"); // 0 avatar, 1 importance
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("srgb");
        // The position in this list is the index into kAvatarColors. Colours and names have to
        // stay in the same order as that table, or a row would compare the wrong pair.
        const char* avatars[] = {"#007a55", "#0069a8", "#7008e7", "#c70036",
                                 "#bb4d00", "#00786f", "#432dd7", "#a800b7"};
        const char* names[] = {"emerald", "sky", "violet", "rose", "amber", "teal", "indigo", "fuchsia"};
        for (int i = 0; i < 8; ++i)
            QTest::addRow("avatar %s", names[i]) << 0 << i << QString::fromLatin1(avatars[i]);
        // Four entries in the order of kImportanceColors, used in the same way with table 1.
        const char* dots[] = {"#7bf1a8", "#fdc700", "#ff6900", "#e7000b"};
        for (int i = 0; i < 4; ++i)
            QTest::addRow("importance %d", i) << 1 << i << QString::fromLatin1(dots[i]);
    }
    void oklchConversion()
    {
        QFETCH(int, table);
        QFETCH(int, entry);
        QFETCH(QString, srgb);
        const Rgb8 converted = table == 0 ? kAvatarColors[std::size_t(entry)] : kImportanceColors[std::size_t(entry)];
        // Each channel is compared on its own: for #007a55 the green value is 122, so 121 to 123
        // pass. On failure the converted colour is printed.
        const QColor expected(srgb);
        // One step of rounding either way.
        QVERIFY2(qAbs(converted.r - expected.red()) <= 1 && qAbs(converted.g - expected.green()) <= 1 &&
                     qAbs(converted.b - expected.blue()) <= 1,
                 qPrintable(toColor(converted).name()));
    }
};

// Runs with a QCoreApplication only, so no display is needed; a test that creates a widget does
// not belong here.
QTEST_GUILESS_MAIN(TestVaultLists)
#include "TestVaultLists.moc"
