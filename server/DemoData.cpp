/*
 * Fills the database with three accounts, a personal vault and one shared collection, and returns
 * the text that tells the user how to sign in. A lookup of one account decides first whether the
 * set is already there; if so, only the reminder text is built and nothing is written. Otherwise a
 * single transaction covers every write, and the accounts come first because their returned
 * handles are passed on when sections, items and members are added. Records are plain JSON built
 * by one helper, which gives personal and shared items the same shape.
 */
#include "server/DemoData.h"

#include "crypto/Base32.h"
#include "crypto/Identifiers.h"
#include "crypto/Random.h"
#include "crypto/Totp.h"
#include "server/Database.h"
#include "server/Provisioner.h"

#include <QJsonObject>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace tamrel::server {
namespace {

using Fields = std::initializer_list<std::pair<const char*, QString>>;

// An item record with every field the client expects, blanks where `fields` says nothing.
QJsonObject item(const QString& kind, const QString& name, Fields fields, const QString& folderId = {})
{
    QJsonObject record;
    // The blanks go in first because QJsonObject::insert replaces an existing value. A card that
    // sets holder, number, expiry and cvv therefore keeps the other ten of these fourteen keys as
    // empty strings instead of lacking them.
    for (const char* key : {"username", "password", "url", "notes", "totpSecret", "icon", "holder", "number", "expiry",
                            "cvv", "pin", "bankName", "iban", "swift"})
        record.insert(QLatin1String(key), QString());
    for (const auto& [key, value] : fields)
        record.insert(QLatin1String(key), value);
    // Inserted after `fields`, so the arguments win if a caller also lists one of these keys
    // there.
    record.insert(QStringLiteral("name"), name);
    record.insert(QStringLiteral("kind"), kind);
    // A login is its own category, while the other kinds used here, "card" and "bank", both become
    // "finance".
    record.insert(QStringLiteral("category"), kind == QStringLiteral("login") ? kind : QStringLiteral("finance"));
    record.insert(QStringLiteral("favorite"), false);
    record.insert(QStringLiteral("importance"), QStringLiteral("normal"));
    // Stays an empty string for items that belong to no section.
    record.insert(QStringLiteral("folderId"), folderId);
    record.insert(QStringLiteral("needsReview"), false);
    return record;
}

QString login()
{
    return QStringLiteral("login");
}

} // namespace

QStringList provisionDemo(Database& database)
{
    QStringList lines;
    // One account stands for the whole set: the transaction below commits all three together, so
    // finding this row is enough to skip the work.
    const QVariant totpSecret =
        database.scalar(QStringLiteral("SELECT totp_secret FROM accounts WHERE email = ?"), {kDemoTotpEmail});
    // Tests whether a row was found, not whether the secret holds bytes; scalar() returns an
    // invalid value when there is no row.
    if (totpSecret.isValid()) {
        // The secret is read back from the row, so it can be shown again in Base32. Backup codes
        // are not repeated here; they appear only in the run that makes them.
        lines << QStringLiteral("The demo accounts exist already.")
              << QStringLiteral("  %1, %2, %3 — password: %4")
                     .arg(kDemoEmail, kDemoTeamEmail, kDemoTotpEmail, kDemoPassword)
              << QStringLiteral("  TOTP secret of %1: %2")
                     .arg(kDemoTotpEmail, crypto::base32Encode(totpSecret.toByteArray()));
        return lines;
    }

    // An exception from any step below leaves this scope and rolls everything back, so the next
    // run finds no partial set and starts again.
    Transaction transaction(database);
    Provisioner provisioner(database);
    // One options object serves all three accounts. The order matters: the second-factor settings
    // are filled in after the first two calls, which keeps those two accounts free of them.
    NewAccount options;
    options.password = kDemoPassword;
    options.email = kDemoEmail;
    const ProvisionedAccount demo = provisioner.createAccount(options);
    options.email = kDemoTeamEmail;
    const ProvisionedAccount team = provisioner.createAccount(options);
    options.email = kDemoTotpEmail;
    options.requireSecondFactor = true;
    // Twenty bytes are 160 bits, which Base32 shows as 32 characters without padding.
    options.totpSecret = crypto::randomPublicBytes(20);
    options.backupCodes = 8;
    const ProvisionedAccount guarded = provisioner.createAccount(options);

    // The ids are made before the sections are stored because the items below carry the same ids
    // as their folderId.
    const QString work = crypto::newItemId();
    const QString personal = crypto::newItemId();
    provisioner.setSections(demo, {{work, QStringLiteral("Work")}, {personal, QStringLiteral("شخصي")}});
    provisioner.addItem(demo, item(login(), QStringLiteral("GitHub"),
                                   {{"username", QStringLiteral("amal-haddad")},
                                    {"password", QStringLiteral("k9#Vr2!pLq7zT4")},
                                    {"url", QStringLiteral("https://github.com")}},
                                   work));
    provisioner.addItem(demo, item(login(), QStringLiteral("البريد الإلكتروني"),
                                   {{"username", QStringLiteral("amal@mail.example")},
                                    {"password", QStringLiteral("صباح-الخير-2026")},
                                    {"url", QStringLiteral("https://mail.example")},
                                    {"notes", QStringLiteral("البريد الشخصي")}},
                                   personal));
    provisioner.addItem(demo, item(login(), QStringLiteral("Staff portal"),
                                   {{"username", QStringLiteral("a.haddad")},
                                    {"password", QStringLiteral("Winter-Harbor-58")},
                                    {"url", QStringLiteral("https://portal.tamrel.example")}},
                                   work));
    // A login with a second step, so the item view shows its one-time code.
    provisioner.addItem(demo, item(login(), QStringLiteral("Cloud console"),
                                   {{"username", QStringLiteral("amal.haddad@work.example")},
                                    {"password", QStringLiteral("Cedar-Lantern-903")},
                                    {"url", QStringLiteral("https://console.cloud.example")},
                                    {"totpSecret", QStringLiteral("JBFHX9CSUMMI2IFV")}},
                                   work));
    // No folder id is passed, so this card sits outside both sections, as does the bank account
    // below.
    provisioner.addItem(demo, item(QStringLiteral("card"), QStringLiteral("Visa — Travel"),
                                   {{"holder", QStringLiteral("Amal Haddad")},
                                    {"number", QStringLiteral("4111111111111111")},
                                    {"expiry", QStringLiteral("09/29")},
                                    {"cvv", QStringLiteral("123")}}));
    provisioner.addItem(demo, item(QStringLiteral("card"), QStringLiteral("بطاقة مدى"),
                                   {{"holder", QStringLiteral("أمل حداد")},
                                    {"number", QStringLiteral("5555555555554444")},
                                    {"expiry", QStringLiteral("03/28")},
                                    {"cvv", QStringLiteral("321")}},
                                   personal));
    provisioner.addItem(demo, item(QStringLiteral("bank"), QStringLiteral("بنك المدينة"),
                                   {{"bankName", QStringLiteral("بنك المدينة")},
                                    {"iban", QStringLiteral("SA0380000000608010167519")},
                                    {"swift", QStringLiteral("RIBLSARI")},
                                    {"pin", QStringLiteral("4821")}}));

    // Each step needs the result of the one before: the organisation id makes the collection, and
    // the collection takes the members and then the items. The account with the second factor is
    // not made a member.
    const qint64 family = provisioner.createOrganisation(QStringLiteral("Haddad family"));
    const ProvisionedCollection shared = provisioner.createCollection(family, QStringLiteral("Family · العائلة"));
    provisioner.addMember(shared, team, QStringLiteral("MANAGE"));
    provisioner.addMember(shared, demo, QStringLiteral("EDIT"));
    provisioner.addSharedItem(shared, item(login(), QStringLiteral("Netflix"),
                                           {{"username", QStringLiteral("family@mail.example")},
                                            {"password", QStringLiteral("Popcorn-Sofa-77")},
                                            {"url", QStringLiteral("https://www.netflix.com")}}));
    provisioner.addSharedItem(
        shared, item(login(), QStringLiteral("واي فاي المنزل"),
                     {{"username", QStringLiteral("Haddad-Home")}, {"password", QStringLiteral("ياسمين-دمشق-19")}}));

    // Committed before the text is built, so codes and secrets are shown only for accounts that
    // are really stored. If the commit throws, the guard still rolls back.
    transaction.commit();

    // The counts in this text are typed by hand and must follow the calls above: four logins, two
    // cards and one bank account make 7 items. The two shared items are not counted. The backup
    // codes come from the handle returned by createAccount.
    lines
        << QStringLiteral("Demo accounts (password for all: %1)").arg(kDemoPassword)
        << QStringLiteral("  %1  no second factor; 7 items, 2 sections, editor of \"%2\"").arg(kDemoEmail, shared.name)
        << QStringLiteral("  %1  manages \"%2\"").arg(kDemoTeamEmail, shared.name)
        << QStringLiteral("  %1  second factor required").arg(kDemoTotpEmail)
        << QStringLiteral("    TOTP secret: %1").arg(crypto::base32Encode(guarded.totpSecret))
        << QStringLiteral("    %1").arg(crypto::totp::provisioningUri(kDemoTotpEmail, guarded.totpSecret))
        << QStringLiteral("    backup codes: %1").arg(guarded.backupCodes.join(QStringLiteral(" ")));
    return lines;
}

} // namespace tamrel::server
