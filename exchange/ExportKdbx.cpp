/*
 * Maps exported records onto KeePass groups and entries and passes the result to the KDBX writer.
 * The mapping stands apart from the writing, so it can run without credentials or a key
 * derivation.
 */
#include "exchange/ExportKdbx.h"

#include "exchange/kdbx/KdbxWriter.h"

#include <QHash>

namespace tamrel::exchange {
namespace {

// These strings serve both as the record keys to read and as the names of the custom fields, which
// appear in this order.
const QStringList kCardAndBankFields{QStringLiteral("holder"), QStringLiteral("number"), QStringLiteral("expiry"),
                                     QStringLiteral("cvv"),    QStringLiteral("pin"),    QStringLiteral("bankName"),
                                     QStringLiteral("iban"),   QStringLiteral("swift")};

// A missing or unknown kind counts as a login.
ImportedEntry::Kind kindOf(const QJsonObject& item)
{
    const QString kind = item.value(QStringLiteral("kind")).toString();
    if (kind == u"card")
        return ImportedEntry::Kind::Card;
    if (kind == u"bank")
        return ImportedEntry::Kind::Bank;
    return ImportedEntry::Kind::Login;
}

} // namespace

KdbxContent kdbxContentFromExport(const ExportContent& content)
{
    KdbxContent database;
    QHash<QString, QString> sectionNames;
    for (const crypto::Section& section : content.sections) {
        sectionNames.insert(section.id.toLower(), section.name);
        database.groups.append(section.name);
    }
    for (const QJsonObject& item : content.items) {
        ImportedEntry entry;
        entry.kind = kindOf(item);
        entry.name = item.value(QStringLiteral("name")).toString();
        entry.username = item.value(QStringLiteral("username")).toString();
        entry.password = item.value(QStringLiteral("password")).toString();
        entry.url = item.value(QStringLiteral("url")).toString();
        entry.notes = item.value(QStringLiteral("notes")).toString();
        entry.totpSecret = item.value(QStringLiteral("totpSecret")).toString();
        // An empty or unknown folderId leaves the section name empty.
        entry.section = sectionNames.value(item.value(QStringLiteral("folderId")).toString().toLower());
        // The kind is not asked here: a login that holds a pin gets a pin field too, while a card
        // without one gets no empty field.
        for (const QString& field : kCardAndBankFields) {
            const QString value = item.value(field).toString();
            if (!value.isEmpty())
                entry.extraFields.append({field, value});
        }
        database.entries.append(std::move(entry));
    }
    return database;
}

QByteArray exportKdbx(const ExportContent& content, const KdbxCredentials& credentials, KdbxCipher cipher,
                      const KdbxArgon2Parameters& argon2)
{
    return writeKdbx(kdbxContentFromExport(content), credentials, cipher, argon2);
}

} // namespace tamrel::exchange
