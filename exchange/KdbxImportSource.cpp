/*
 * Translates the results of the KeePass reader into the importer's terms. Entries become an import
 * source, the read report becomes JSON for the preview, and a refusal becomes a key with a
 * message. The three conversions share no state and depend on no order of calls.
 */
#include "exchange/KdbxImportSource.h"

#include <QJsonArray>

namespace tamrel::exchange {

ImportSource importSourceFromKdbx(const KdbxImport& database)
{
    ImportSource source;
    source.format = QStringLiteral("kdbx");
    qsizetype position = 0;
    for (const ImportedEntry& entry : database.entries) {
        source.add(entry, ++position);
        // The linear search keeps the sections in order of first use and free of repeats. Entries
        // outside a group have an empty section and declare nothing.
        if (!entry.section.isEmpty() && !source.sections.contains(entry.section))
            source.sections.append(entry.section);
    }
    return source;
}

QJsonObject kdbxReportToJson(const KdbxReadReport& report)
{
    QJsonArray attachments;
    // Report elements are not merged by name, so two entries with the same title keep separate
    // attachment lists.
    for (const KdbxReadReport::Attachments& entry : report.attachmentsNotImported)
        attachments.append(QJsonObject{{QStringLiteral("entry"), entry.entryName},
                                       {QStringLiteral("names"), QJsonArray::fromStringList(entry.names)}});
    return {{QStringLiteral("recycleBinSkipped"), report.skippedRecycleBinEntries},
            {QStringLiteral("blankSkipped"), report.skippedBlankEntries},
            {QStringLiteral("attachments"), attachments},
            {QStringLiteral("customFieldsMovedToNotes"), report.customFieldsMovedToNotes},
            {QStringLiteral("fieldsLeftOut"), QJsonArray::fromStringList(report.entriesWithFieldsLeftOut)}};
}

ImportError kdbxImportError(KdbxError error)
{
    // There is no default label, so a compiler that warns about unhandled enumerators will point
    // here when KdbxError grows.
    switch (error) {
    case KdbxError::WrongCredentials:
        return {QStringLiteral("wrong_password"), QStringLiteral("the password or key file does not open the file")};
    case KdbxError::Damaged:
        return {QStringLiteral("kdbx_damaged"), QStringLiteral("the KeePass file is damaged or was changed")};
    case KdbxError::UnknownCipher:
        return {QStringLiteral("kdbx_unknown_cipher"),
                QStringLiteral("the KeePass file uses a cipher other than AES-256 or ChaCha20")};
    case KdbxError::UnknownKdf:
        return {QStringLiteral("kdbx_unknown_kdf"),
                QStringLiteral("the KeePass file uses a key derivation other than AES-KDF or Argon2")};
    case KdbxError::NotKdbx:
        return {QStringLiteral("kdbx_not_keepass"), QStringLiteral("the file is not a KeePass 2 database")};
    case KdbxError::UnsupportedVersion:
        return {QStringLiteral("kdbx_version"), QStringLiteral("KeePass files of format 3.1, 4.0 and 4.1 are read")};
    case KdbxError::TooLarge:
        return {QStringLiteral("kdbx_too_large"),
                QStringLiteral("the KeePass file, its contents or its key derivation cost more than is accepted")};
    }
    // Reached when the value matches no case above. It reuses the key for a damaged file, so code
    // that goes by the key treats both alike.
    return {QStringLiteral("kdbx_damaged"), QStringLiteral("the KeePass file cannot be read")};
}

} // namespace tamrel::exchange
