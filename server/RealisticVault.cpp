/*
 * Generates repeatable vault contents from a seed and can store them as a new account.
 * realisticItems draws each field from one std::mt19937 that the helpers share by reference, so
 * the order of the draws is part of the result: adding, removing or moving one changes the fields
 * and items after it. provisionRealisticVault creates the account, then the sections, then the
 * items that refer to those sections, sealing through Provisioner. Keys and ids made there are
 * fresh on each run; only the plain item fields follow the seed.
 */
#include "server/RealisticVault.h"

#include "crypto/Identifiers.h"
#include "server/Database.h"
#include "server/Provisioner.h"

#include <QJsonObject>

#include <array>
#include <random>

namespace tamrel::server {
namespace {

constexpr std::array kServices{
    u"GitHub",           u"Mail",          u"Bank portal",       u"Shop",          u"Cloud storage",  u"Forum",
    u"Travel",           u"Streaming",     u"البريد الإلكتروني", u"مصرف الرافدين", u"بوابة الموظفين", u"متجر الكتب",
    u"الخدمات الحكومية", u"شركة الاتصالات"};
constexpr std::array kBanks{u"Rafidain Bank", u"بنك المدينة", u"City Savings", u"مصرف الرشيد"};
constexpr std::array kHolders{u"Amal Haddad", u"أمل حداد", u"Sami Nasser", u"سامي ناصر"};
// Repeats set the weights: three of the six entries are normal, so about half of the items are.
constexpr std::array kImportance{u"normal", u"normal", u"normal", u"important", u"very_important", u"sensitive"};
constexpr std::array kSectionNames{u"Work", u"شخصي", u"Family", u"المصرف", u"Travel", u"الدراسة"};

// Sentences for notes, Arabic and English, so the bodies carry both scripts as real vaults do.
constexpr std::array kNoteLines{
    u"Recovery codes are in the drawer at home. ",        u"رموز الاسترداد محفوظة في الدرج في المنزل. ",
    u"Security question: the name of the first school. ", u"سؤال الأمان: اسم المدرسة الأولى. ",
    u"Shared with the family account since March. ",      u"الحساب مشترك مع العائلة منذ شهر آذار. ",
};

// Plain modulo instead of a standard distribution, whose results may differ between standard
// libraries; the sequence of mt19937 itself is fixed by the standard.
template <std::size_t N> QString pick(const std::array<const char16_t*, N>& texts, std::mt19937& random)
{
    return QString::fromUtf16(texts[random() % N]);
}

QString digits(std::mt19937& random, int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(QChar(u'0' + int(random() % 10)));
    return text;
}

// Filler that anyone with the seed can reproduce, so not a source of real passwords.
QString password(std::mt19937& random)
{
    static const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%&*-");
    QString text;
    for (int i = 0; i < 20; ++i)
        text.append(alphabet.at(qsizetype(random() % quint32(alphabet.size()))));
    return text;
}

// Notes of about `bytes` UTF-8 bytes.
QString notes(std::mt19937& random, int bytes)
{
    QString text;
    // Measured in UTF-8 because an Arabic letter takes two bytes there but one QChar. Whole
    // sentences are added, so the text can pass `bytes` by up to one sentence.
    while (text.toUtf8().size() < bytes)
        text += pick(kNoteLines, random);
    return text;
}

} // namespace

QList<QJsonObject> realisticItems(int count, quint32 seed, const QStringList& sectionIds)
{
    std::mt19937 random(seed);
    QList<QJsonObject> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // 0 to 6 gives a login, 7 and 8 a card, 9 a bank account: about 70, 20 and 10 percent.
        const quint32 roll = random() % 10;
        const QString kind = roll < 7   ? QStringLiteral("login")
                             : roll < 9 ? QStringLiteral("card")
                                        : QStringLiteral("bank");
        // Drawn for bank items too, although only logins and cards use it.
        const QString service = pick(kServices, random);
        QJsonObject item;
        // Every field the client writes, blank where the kind has none.
        for (const char* key : {"username", "password", "url", "notes", "totpSecret", "icon", "holder", "number",
                                "expiry", "cvv", "pin", "bankName", "iban", "swift"})
            item.insert(QLatin1String(key), QString());
        item.insert(QStringLiteral("kind"), kind);
        item.insert(QStringLiteral("category"), kind == QStringLiteral("login") ? kind : QStringLiteral("finance"));
        item.insert(QStringLiteral("favorite"), random() % 17 == 0);
        item.insert(QStringLiteral("importance"), pick(kImportance, random));
        item.insert(QStringLiteral("needsReview"), random() % 97 == 0);
        // With no sections the && stops before the draw, so the same seed yields different items
        // with and without section ids.
        const bool inSection = !sectionIds.isEmpty() && random() % 2 == 0;
        item.insert(QStringLiteral("folderId"),
                    inSection ? sectionIds.at(qsizetype(random() % quint32(sectionIds.size()))) : QString());
        // Drawn for logins as well, which leave the holder blank.
        const QString holder = pick(kHolders, random);
        if (kind == QStringLiteral("login")) {
            item.insert(QStringLiteral("name"), QStringLiteral("%1 %2").arg(service).arg(i));
            item.insert(QStringLiteral("username"), QStringLiteral("user.%1@mail%2.example").arg(i).arg(i % 37));
            item.insert(QStringLiteral("password"), password(random));
            item.insert(QStringLiteral("url"),
                        QStringLiteral("https://accounts.service%1.example/sign-in").arg(i % 500));
        } else if (kind == QStringLiteral("card")) {
            item.insert(QStringLiteral("name"), QStringLiteral("%1 card %2").arg(service).arg(i));
            item.insert(QStringLiteral("holder"), holder);
            // A leading 4 and 15 digits make the usual 16.
            item.insert(QStringLiteral("number"), QStringLiteral("4") + digits(random, 15));
            // The month is padded to two digits and the year runs from 27 to 31, as in 04/29.
            item.insert(QStringLiteral("expiry"),
                        QStringLiteral("%1/%2").arg(1 + random() % 12, 2, 10, QLatin1Char('0')).arg(27 + random() % 5));
            item.insert(QStringLiteral("cvv"), digits(random, 3));
            item.insert(QStringLiteral("bankName"), pick(kBanks, random));
        } else {
            // This bank and the one in bankName are separate draws, so they can differ within one
            // item.
            item.insert(QStringLiteral("name"), QStringLiteral("%1 %2").arg(pick(kBanks, random)).arg(i));
            item.insert(QStringLiteral("holder"), holder);
            item.insert(QStringLiteral("bankName"), pick(kBanks, random));
            // Four fixed characters and 20 digits give the 24 characters of a Saudi IBAN.
            item.insert(QStringLiteral("iban"), QStringLiteral("SA03") + digits(random, 20));
            item.insert(QStringLiteral("swift"), QStringLiteral("RIBLSARI"));
            item.insert(QStringLiteral("pin"), digits(random, 4));
        }
        // The fields above come to about 350 bytes; notes bring the body to about 600.
        item.insert(QStringLiteral("notes"), notes(random, 250));
        items.append(item);
    }
    return items;
}

QStringList provisionRealisticVault(Database& database, const NewAccount& account, int count, quint32 seed)
{
    // Spans the account, sections and items, so a failure at a late item does not leave a
    // half-filled account.
    Transaction transaction(database);
    Provisioner provisioner(database);
    const ProvisionedAccount created = provisioner.createAccount(account);
    crypto::SectionList sections;
    QStringList sectionIds;
    // The ids are collected while the list is built, because the items generated below store them
    // as folderId.
    for (const auto name : kSectionNames) {
        sections.append(crypto::Section{crypto::newItemId(), QString::fromUtf16(name)});
        sectionIds.append(sections.last().id);
    }
    provisioner.setSections(created, sections);
    for (const QJsonObject& item : realisticItems(count, seed, sectionIds))
        provisioner.addItem(created, item);
    transaction.commit();
    return {
        QStringLiteral("created %1 with %2 items in %3 sections").arg(created.email).arg(count).arg(sections.size())};
}

} // namespace tamrel::server
