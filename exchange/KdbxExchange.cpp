/*
 * Converts between KeePass databases and the importer's and exporter's structures, in memory and
 * in both directions. Reading walks the entries once, gathering section names while passing
 * entries on with their position. Writing handles sections before items, because an item carries
 * just a section id and needs the id-to-name table built from them.
 */
#include "exchange/KdbxExchange.h"

#include <QHash>

namespace tamrel::exchange {

ImportSource importSourceFromKdbx(const KdbxImport& database)
{
    ImportSource source;
    source.format = QStringLiteral("kdbx");
    qsizetype position = 0;
    for (const ImportedEntry& entry : database.entries) {
        // First use sets the order of the sections. The comparison is case-sensitive, so "Work"
        // and "work" stay two sections.
        if (!entry.section.isEmpty() && !source.sections.contains(entry.section))
            source.sections.append(entry.section);
        source.add(entry, ++position);
    }
    return source;
}

KdbxContent kdbxContentFromExport(const ExportContent& content)
{
    static const QStringList cardFields{QStringLiteral("holder"), QStringLiteral("number"), QStringLiteral("expiry"),
                                        QStringLiteral("cvv"), QStringLiteral("pin")};
    static const QStringList bankFields{QStringLiteral("holder"), QStringLiteral("bankName"), QStringLiteral("iban"),
                                        QStringLiteral("swift"), QStringLiteral("pin")};
    KdbxContent database;
    QHash<QString, QString> sectionNames;
    for (const crypto::Section& section : content.sections) {
        // Ids are lower-cased here and at the lookup below, so a folderId that differs in letter
        // case still finds its section.
        sectionNames.insert(section.id.toLower(), section.name);
        database.groups.append(section.name);
    }
    for (const QJsonObject& item : content.items) {
        const auto field = [&item](const char* key) {
            return item.value(QLatin1String(key)).toString();
        };
        ImportedEntry entry;
        const QString kind = field("kind");
        // A missing or unknown kind becomes a login, whose card and bank fields are then not
        // copied.
        entry.kind = kind == u"card"   ? ImportedEntry::Kind::Card
                     : kind == u"bank" ? ImportedEntry::Kind::Bank
                                       : ImportedEntry::Kind::Login;
        entry.name = field("name");
        entry.username = field("username");
        entry.password = field("password");
        entry.url = field("url");
        entry.notes = field("notes");
        entry.totpSecret = field("totpSecret");
        // An id that is not in the table gives an empty name, which means no section.
        entry.section = sectionNames.value(field("folderId").toLower());
        if (entry.kind != ImportedEntry::Kind::Login) {
            for (const QString& key : entry.kind == ImportedEntry::Kind::Card ? cardFields : bankFields) {
                const QString value = item.value(key).toString();
                if (!value.isEmpty())
                    entry.extraFields.append({key, value});
            }
        }
        database.entries.append(entry);
    }
    return database;
}

} // namespace tamrel::exchange
