#pragma once

#include "crypto/EncryptedEnvelope.h"
#include "crypto/KeyHandle.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tamrel::crypto {

struct Section
{
    QString id;
    QString name;

    bool operator==(const Section&) const = default;
};

using SectionList = QList<Section>;

inline constexpr qsizetype kMaxSections = 50;
inline constexpr qsizetype kMaxSectionNameLength = 40; // UTF-16 code units

struct SectionEdit
{
    enum class Kind { Add, Rename, Remove };
    Kind kind = Kind::Add;
    QString id;
    QString name; // ignored for Remove
};

// Either the new list, or one of "limit", "empty", "too_long", "duplicate", "not_found".
struct SectionEditResult
{
    std::optional<SectionList> sections;
    QString error;

    bool ok() const { return sections.has_value(); }
};

namespace folders {

// The list as {"folders":[{"id","name"},…]} sealed under the vault key ("tamrel/v1/folders").
// Thread-safe.
EncryptedEnvelope seal(const KeyHandle& vaultKey, const SectionList& sections);
// The value of the `folders` member of the opened document (nullopt when the member is absent).
// Raises the envelope's errors or "invalid-item" "Folder list is not valid JSON". Thread-safe.
std::optional<QJsonValue> open(const KeyHandle& vaultKey, const EncryptedEnvelope& envelope);

} // namespace folders

// A list of at most 50 objects with a UUID `id`, a text `name` of 1 to 40 units once trimmed, and no
// repeated id; the result keeps only ids and trimmed names. Any fault rejects the whole list.
std::optional<SectionList> validateSectionList(const QJsonValue& value);

// Applies one edit; pure, the input list is never changed.
SectionEditResult applySectionEdit(const SectionList& sections, const SectionEdit& edit);

} // namespace tamrel::crypto
