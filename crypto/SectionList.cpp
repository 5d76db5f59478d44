/*
 * Keeps a user's list of named sections: seals it as JSON under the vault key, opens it again,
 * validates it and applies single edits. folders::open returns the raw JSON value, which
 * validateSectionList turns into a SectionList before applySectionEdit can work on it. Edits
 * return a new list or an error key and leave the input alone, so the caller has to seal the
 * result to store it.
 */
#include "crypto/SectionList.h"

#include "crypto/Contexts.h"
#include "crypto/TextTrim.h"
#include "crypto/detail/SealedJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace tamrel::crypto {
namespace {

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Any RFC 4122 UUID of versions 1 to 8, in either letter case, or the nil and max UUIDs.
bool isUuid(const QString& id)
{
    // These two are accepted first because their version and variant digits would fail the checks
    // below.
    if (id == QStringLiteral("00000000-0000-0000-0000-000000000000") ||
        id.compare(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"), Qt::CaseInsensitive) == 0)
        return true;
    if (id.size() != 36)
        return false;
    for (qsizetype i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != u'-' : !isHex(id[i]))
            return false;
    }
    // Positions 14 and 19 open the third and fourth groups: in
    // 123e4567-e89b-42d3-a456-426614174000 they hold version 4 and variant a.
    const QChar version = id[14];
    const QChar variant = id[19].toLower();
    return version >= u'1' && version <= u'8' &&
           (variant == u'8' || variant == u'9' || variant == u'a' || variant == u'b');
}

// Returns an empty string when the name is acceptable and leaves the name to store in `trimmed`.
// `excludedId` is the section being renamed, so it can keep its name or change only the letter
// case; null compares against the whole list.
QString nameError(const SectionList& sections, const QString& proposed, const QString* excludedId, QString& trimmed)
{
    trimmed = trimWhiteSpace(proposed);
    if (trimmed.isEmpty())
        return QStringLiteral("empty");
    if (trimmed.size() > kMaxSectionNameLength)
        return QStringLiteral("too_long");
    const QString folded = trimmed.toLower();
    for (const Section& section : sections) {
        if (excludedId && section.id == *excludedId)
            continue;
        // Stored names are trimmed and folded like the new one, so " Work " in the list blocks
        // "work".
        if (trimWhiteSpace(section.name).toLower() == folded)
            return QStringLiteral("duplicate");
    }
    return {};
}

SectionEditResult success(SectionList sections)
{
    return {std::move(sections), {}};
}

SectionEditResult failure(const QString& key)
{
    return {std::nullopt, key};
}

} // namespace

namespace folders {

EncryptedEnvelope seal(const KeyHandle& vaultKey, const SectionList& sections)
{
    QJsonArray list;
    for (const Section& section : sections) {
        // Written members are exactly id then name; QJsonObject keeps keys sorted, and "id" < "name".
        list.append(QJsonObject{{QStringLiteral("id"), section.id}, {QStringLiteral("name"), section.name}});
    }
    const SecretBytes plaintext = detail::compactJson(QJsonObject{{QStringLiteral("folders"), list}});
    return sealEnvelope(vaultKey, plaintext.view(), contexts::kFolders);
}

std::optional<QJsonValue> open(const KeyHandle& vaultKey, const EncryptedEnvelope& envelope)
{
    const QJsonValue document = detail::openJsonEnvelope(vaultKey, envelope, contexts::kFolders,
                                                         QStringLiteral("Folder list is not valid JSON"));
    // A member that is present but null is returned as a JSON null, not as nullopt.
    if (!document.isObject() || !document.toObject().contains(QStringLiteral("folders")))
        return std::nullopt;
    return document.toObject().value(QStringLiteral("folders"));
}

} // namespace folders

std::optional<SectionList> validateSectionList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray entries = value.toArray();
    // Checked before the loop, so an oversized list is refused without looking at its entries.
    if (entries.size() > kMaxSections)
        return std::nullopt;
    SectionList sections;
    QSet<QString> ids;
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        if (!id.isString() || !isUuid(id.toString()) || !name.isString())
            return std::nullopt;
        // The length limit counts the trimmed text: 40 letters with spaces around them pass.
        const QString trimmed = trimWhiteSpace(name.toString());
        if (trimmed.isEmpty() || trimmed.size() > kMaxSectionNameLength)
            return std::nullopt;
        // Only ids have to be unique here. Two entries with the same name pass, although
        // applySectionEdit refuses to create such a pair.
        if (ids.contains(id.toString()))
            return std::nullopt;
        ids.insert(id.toString());
        sections.append({id.toString(), trimmed});
    }
    return sections;
}

// Looks the id up once, then handles each kind of edit. Repeating an Add or a Remove that has
// already been applied succeeds and changes nothing, whereas a Rename needs the section to exist.
SectionEditResult applySectionEdit(const SectionList& sections, const SectionEdit& edit)
{
    const auto existing =
        std::find_if(sections.cbegin(), sections.cend(), [&](const Section& section) { return section.id == edit.id; });
    const bool found = existing != sections.cend();
    QString trimmed;

    switch (edit.kind) {
    case SectionEdit::Kind::Remove: {
        SectionList result = sections;
        if (found)
            result.removeAt(existing - sections.cbegin());
        return success(std::move(result));
    }
    case SectionEdit::Kind::Add: {
        // Comes before the limit and name checks, so adding a known id succeeds even in a full
        // list, and the name already stored is kept.
        if (found)
            return success(sections);
        // With 50 sections the answer is "limit", whatever the name is.
        if (sections.size() >= kMaxSections)
            return failure(QStringLiteral("limit"));
        if (const QString error = nameError(sections, edit.name, nullptr, trimmed); !error.isEmpty())
            return failure(error);
        SectionList result = sections;
        result.append({edit.id, trimmed});
        return success(std::move(result));
    }
    case SectionEdit::Kind::Rename: {
        if (!found)
            return failure(QStringLiteral("not_found"));
        if (const QString error = nameError(sections, edit.name, &edit.id, trimmed); !error.isEmpty())
            return failure(error);
        SectionList result = sections;
        // `existing` points into `sections`, so its offset is used to reach the same entry in the
        // copy. The section keeps its place and id.
        result[existing - sections.cbegin()].name = trimmed;
        return success(std::move(result));
    }
    }
    // Reached only when `kind` holds none of the three enumerators.
    return failure(QStringLiteral("not_found"));
}

} // namespace tamrel::crypto
