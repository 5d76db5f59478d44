/*
 * Writes and reads a password-sealed export file. Writing serialises items and sections, seals
 * them under a key derived from the password and a new salt, and wraps the result in readable
 * JSON. Reading takes two steps: parseTamrelExport checks the wrapper without the password and
 * yields a TamrelExportFile, which openTamrelExport decrypts and turns into an ImportSource. Key
 * derivation settings are bounded in the first step, so a file that asks for too much memory is
 * refused before a derivation runs.
 */
#include "exchange/TamrelExport.h"

#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/EncryptedEnvelope.h"
#include "crypto/ExportKey.h"
#include "crypto/Random.h"
#include "engine/ItemKind.h"
#include "engine/ItemRecord.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tamrel::exchange {
namespace {

const QString kFormat = QStringLiteral("tamrel-export");
constexpr int kVersion = 1;

// Structural failures share one key for callers to branch on, while the text tells which check
// failed.
ImportError invalid(const QString& why)
{
    return {QStringLiteral("tamrel_file_invalid"), QStringLiteral("not a readable export file: %1").arg(why)};
}

// Turns the decoder's CryptoError into nullopt, so bad text in a file is an ordinary result here
// and not an exception. A negative size accepts whatever length comes out; otherwise the decoded
// bytes are counted, not the characters: a 16-byte salt is 24 characters of Base64.
std::optional<QByteArray> strictBase64(const QJsonValue& value, qsizetype size)
{
    if (!value.isString())
        return std::nullopt;
    try {
        QByteArray bytes = crypto::base64ToBytes(value.toString());
        if (size >= 0 && bytes.size() != size)
            return std::nullopt;
        return bytes;
    } catch (const crypto::CryptoError&) {
        return std::nullopt;
    }
}

// The record fields an entry carries beyond its common ones, so that an export comes back as it left.
const QStringList kCarriedFields{QStringLiteral("holder"),     QStringLiteral("number"),  QStringLiteral("expiry"),
                                 QStringLiteral("cvv"),        QStringLiteral("pin"),     QStringLiteral("bankName"),
                                 QStringLiteral("iban"),       QStringLiteral("swift"),   QStringLiteral("icon"),
                                 QStringLiteral("importance"), QStringLiteral("category")};

ImportedEntry entryOf(const QJsonObject& record, const QHash<QString, QString>& sectionNames)
{
    ImportedEntry entry;
    const std::optional<engine::ItemKind> kind = engine::parseItemKind(record.value(u"kind").toString());
    // An empty optional compares unequal to both kinds and so ends as a login.
    entry.kind = kind == engine::ItemKind::Card   ? ImportedEntry::Kind::Card
                 : kind == engine::ItemKind::Bank ? ImportedEntry::Kind::Bank
                                                  : ImportedEntry::Kind::Login;
    entry.name = record.value(u"name").toString();
    entry.username = record.value(u"username").toString();
    entry.password = record.value(u"password").toString();
    entry.url = record.value(u"url").toString();
    entry.notes = record.value(u"notes").toString();
    entry.totpSecret = record.value(u"totpSecret").toString();
    // The table is keyed by lower-cased ids, so the lookup has to fold the id the same way. An
    // unknown id gives an empty section.
    entry.section = sectionNames.value(record.value(u"folderId").toString().toLower());
    for (const QString& field : kCarriedFields) {
        const QString value = record.value(field).toString();
        if (!value.isEmpty())
            entry.extraFields.append({field, value});
    }
    // A boolean reads as empty through toString(), so it cannot go through the loop above. It is
    // written even when false, unlike the fields there, which are left out when empty.
    entry.extraFields.append({QStringLiteral("favorite"),
                              record.value(u"favorite").toBool() ? QStringLiteral("true") : QStringLiteral("false")});
    return entry;
}

} // namespace

bool looksLikeTamrelExport(QByteArrayView file)
{
    // The size is tested before parsing, so an oversized file costs no JSON work and simply counts
    // as not being an export.
    if (file.size() > kMaxTamrelExportBytes)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.toByteArray());
    return document.isObject() && document.object().value(u"format").toString() == kFormat;
}

QByteArray writeTamrelExport(const ExportContent& content, QStringView password, const crypto::KdfParams& kdf)
{
    QJsonArray items;
    for (const QJsonObject& item : content.items)
        items.append(item);
    QJsonArray sections;
    for (const crypto::Section& section : content.sections)
        sections.append(QJsonObject{{QStringLiteral("id"), section.id}, {QStringLiteral("name"), section.name}});
    QByteArray plain =
        QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("sections"), sections}})
            .toJson(QJsonDocument::Compact);
    const crypto::SecretBytes plaintext = crypto::SecretBytes::takeFrom(plain);

    // A new salt per call gives two exports under the same password different keys. It goes into
    // the wrapper, since the reader cannot derive the key without it.
    const QByteArray salt = crypto::randomBytes(crypto::kKdfSaltBytes).view().toByteArray();
    const crypto::KeyHandle key = crypto::deriveExportKey(password, salt, kdf);
    // openTamrelExport passes the same context constant to openEnvelope, so the two calls have to
    // change together.
    const crypto::EncryptedEnvelope sealed =
        crypto::sealEnvelope(key, plaintext.view(), QByteArrayView(crypto::kExportContext));
    // Salt and derivation settings stay readable because they are needed before there is a key to
    // decrypt with.
    const QJsonObject wrapper{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("kdf"), QJsonObject{{QStringLiteral("algorithm"), QStringLiteral("argon2id")},
                                            {QStringLiteral("memoryKib"), kdf.memoryKib},
                                            {QStringLiteral("iterations"), kdf.iterations},
                                            {QStringLiteral("parallelism"), kdf.parallelism}}},
        {QStringLiteral("salt"), crypto::bytesToBase64(salt)},
        {QStringLiteral("iv"), crypto::bytesToBase64(sealed.iv)},
        {QStringLiteral("data"), crypto::bytesToBase64(crypto::joinSealed(sealed))}};
    return QJsonDocument(wrapper).toJson(QJsonDocument::Indented);
}

std::variant<TamrelExportFile, ImportError> parseTamrelExport(QByteArrayView file)
{
    // The shift turns bytes into MiB for the message: 67108864 >> 20 is 64. A file of exactly that
    // size is still accepted.
    if (file.size() > kMaxTamrelExportBytes)
        return ImportError{QStringLiteral("file_too_large"),
                           QStringLiteral("the file is larger than %1 MiB").arg(kMaxTamrelExportBytes >> 20)};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.toByteArray(), &parseError);
    if (!document.isObject())
        return invalid(QStringLiteral("not JSON"));
    const QJsonObject wrapper = document.object();
    if (wrapper.value(u"format").toString() != kFormat)
        return invalid(QStringLiteral("no tamrel-export format"));
    // The type is checked first, so the string "1" is refused. The comparison is made on doubles,
    // so 1.5 is refused too and not cut down to 1.
    const QJsonValue version = wrapper.value(u"version");
    if (!version.isDouble() || version.toDouble() != kVersion)
        return ImportError{QStringLiteral("tamrel_file_version"),
                           QStringLiteral("the export file's version is not one this program reads")};
    const QJsonObject kdf = wrapper.value(u"kdf").toObject();
    if (kdf.value(u"algorithm").toString() != QStringLiteral("argon2id"))
        return invalid(QStringLiteral("unknown key derivation"));
    TamrelExportFile parsed;
    // NaN for anything that is not a number: the key derivation then refuses it by name.
    parsed.kdf = {kdf.value(u"memoryKib").toDouble(qQNaN()), kdf.value(u"iterations").toDouble(qQNaN()),
                  kdf.value(u"parallelism").toDouble(qQNaN())};
    // Both ends of the range are allowed. NaN and infinity fail the finite test and fractions fail
    // the floor test: 2.5 has the floor 2 and is refused.
    const auto within = [](double value, double low, double high) {
        return std::isfinite(value) && value == std::floor(value) && value >= low && value <= high;
    };
    using Limits = crypto::KdfLimits;
    if (!within(parsed.kdf.memoryKib, Limits::kMinMemoryKib, Limits::kMaxMemoryKib) ||
        !within(parsed.kdf.iterations, Limits::kMinIterations, Limits::kMaxIterations) ||
        !within(parsed.kdf.parallelism, Limits::kMinParallelism, Limits::kMaxParallelism))
        return invalid(QStringLiteral("key derivation parameters out of bounds"));
    const std::optional<QByteArray> salt = strictBase64(wrapper.value(u"salt"), crypto::kKdfSaltBytes);
    const std::optional<QByteArray> iv = strictBase64(wrapper.value(u"iv"), crypto::kIvBytes);
    // The data has no fixed length, hence -1. The check below still asks for at least a whole tag,
    // which splitSealed needs to separate from the ciphertext.
    const std::optional<QByteArray> sealed = strictBase64(wrapper.value(u"data"), -1);
    if (!salt || !iv || !sealed || sealed->size() < crypto::kTagBytes)
        return invalid(QStringLiteral("salt, iv or data malformed"));
    parsed.salt = *salt;
    parsed.iv = *iv;
    parsed.sealed = *sealed;
    return parsed;
}

std::variant<ImportSource, ImportError> openTamrelExport(const TamrelExportFile& file, QStringView password)
{
    crypto::SecretBytes plaintext;
    try {
        const crypto::KeyHandle key = crypto::deriveExportKey(password, file.salt, file.kdf);
        plaintext = crypto::openEnvelope(key, crypto::splitSealed(file.iv, file.sealed),
                                         QByteArrayView(crypto::kExportContext));
    } catch (const crypto::CryptoError& error) {
        // Authenticated decryption fails in the same way for a wrong key and for altered bytes, so
        // one message has to name both causes.
        if (error.code() == crypto::CryptoError::Code::DecryptFailed)
            return ImportError{QStringLiteral("wrong_password"),
                               QStringLiteral("the export password is wrong, or the file was changed")};
        return invalid(QStringLiteral("it cannot be opened"));
    }
    const QJsonDocument document = QJsonDocument::fromJson(plaintext.view().toByteArray());
    plaintext.wipe();
    // object() gives an empty object when the document is not one, so it can be read before the
    // check.
    const QJsonObject content = document.object();
    if (!document.isObject() || !content.value(u"items").isArray())
        return invalid(QStringLiteral("no item list inside"));
    // A malformed section list refuses the whole file, whereas a malformed item further down costs
    // just that item.
    const std::optional<crypto::SectionList> sections = crypto::validateSectionList(content.value(u"sections"));
    if (!sections)
        return invalid(QStringLiteral("the section list inside is malformed"));

    ImportSource source;
    source.format = QStringLiteral("tamrel");
    QHash<QString, QString> sectionNames;
    for (const crypto::Section& section : *sections) {
        // Sections are declared from the list and not from the items, so an empty section survives
        // the import.
        sectionNames.insert(section.id.toLower(), section.name);
        source.sections.append(section.name);
    }
    const QJsonArray items = content.value(u"items").toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Items are checked one at a time, so a bad one does not stop the rest. Positions count
        // refused items as well: if the second of three fails, the others keep numbers 1 and 3. An
        // element that is not an object is refused with an empty name.
        const std::optional<engine::Item> checked = engine::parseItem(items[i]);
        if (!checked) {
            source.refusals.append(
                {i + 1, items[i].toObject().value(u"name").toString(), QStringLiteral("invalid"), {}});
            continue;
        }
        // The entry is built from the checked item's record, not from the raw JSON in the file.
        source.add(entryOf(checked->toRecord(), sectionNames), i + 1);
    }
    return source;
}

} // namespace tamrel::exchange
