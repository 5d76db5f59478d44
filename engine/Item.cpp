/*
 * Moves items between their typed fields and the stored JSON record without losing what the record
 * held. The table `kKnown` drives both directions: `fromRecord` feeds each member through
 * `setField`, and `toRecord` walks the table and then adds the unknown members. `m_leftOut` ties
 * them together, with bit i standing for entry i of the table. A value that does not fit its field
 * is kept in `unknownFields` while the typed field stays at its default.
 */
#include "engine/Item.h"

#include <algorithm>
#include <array>

namespace tamrel::engine {
namespace {

enum class Type { Text, Flag, Kind, Importance };

// `text` is set only for Text entries and `flag` only for Flag entries. Kind and Importance have
// one field each, which the switches below name directly, so both pointers stay null there.
struct KnownField
{
    QLatin1StringView key;
    Type type;
    QString Item::*text = nullptr;
    bool Item::*flag = nullptr;
};

// Every field of the item record, in record order.
const std::array<KnownField, 21> kKnown{{
    {QLatin1StringView("name"), Type::Text, &Item::name},
    {QLatin1StringView("username"), Type::Text, &Item::username},
    {QLatin1StringView("password"), Type::Text, &Item::password},
    {QLatin1StringView("url"), Type::Text, &Item::url},
    {QLatin1StringView("notes"), Type::Text, &Item::notes},
    {QLatin1StringView("category"), Type::Text, &Item::category},
    {QLatin1StringView("favorite"), Type::Flag, nullptr, &Item::favorite},
    {QLatin1StringView("totpSecret"), Type::Text, &Item::totpSecret},
    {QLatin1StringView("importance"), Type::Importance},
    {QLatin1StringView("icon"), Type::Text, &Item::icon},
    {QLatin1StringView("folderId"), Type::Text, &Item::folderId},
    {QLatin1StringView("kind"), Type::Kind},
    {QLatin1StringView("holder"), Type::Text, &Item::holder},
    {QLatin1StringView("number"), Type::Text, &Item::number},
    {QLatin1StringView("expiry"), Type::Text, &Item::expiry},
    {QLatin1StringView("cvv"), Type::Text, &Item::cvv},
    {QLatin1StringView("pin"), Type::Text, &Item::pin},
    {QLatin1StringView("bankName"), Type::Text, &Item::bankName},
    {QLatin1StringView("iban"), Type::Text, &Item::iban},
    {QLatin1StringView("swift"), Type::Text, &Item::swift},
    {QLatin1StringView("needsReview"), Type::Flag, nullptr, &Item::needsReview},
}};

// One set bit for each table entry: 21 fields give (1 << 21) - 1, or 0x1FFFFF. The shift has to
// stay below the 32 bits of the mask, so the table can hold at most 31 entries.
constexpr quint32 kAllLeftOut = (quint32(1) << kKnown.size()) - 1;

// Defaults are read from a default-constructed Item, so the initialisers in the class remain their
// only source.
const Item& defaults()
{
    static const Item item;
    return item;
}

qsizetype knownIndex(QStringView key)
{
    for (size_t i = 0; i < kKnown.size(); ++i) {
        if (kKnown[i].key == key)
            return qsizetype(i);
    }
    return -1;
}

QJsonValue typedValue(const Item& item, const KnownField& field)
{
    switch (field.type) {
    case Type::Text:
        return item.*field.text;
    case Type::Flag:
        return item.*field.flag;
    case Type::Kind:
        return toWord(item.kind);
    case Type::Importance:
        return toWord(item.importance);
    }
    return {};
}

bool atDefault(const Item& item, const KnownField& field)
{
    switch (field.type) {
    case Type::Text:
        return item.*field.text == defaults().*field.text;
    case Type::Flag:
        return item.*field.flag == defaults().*field.flag;
    case Type::Kind:
        return item.kind == defaults().kind;
    case Type::Importance:
        return item.importance == defaults().importance;
    }
    return true;
}

void resetToDefault(Item& item, const KnownField& field)
{
    switch (field.type) {
    case Type::Text:
        item.*field.text = defaults().*field.text;
        return;
    case Type::Flag:
        item.*field.flag = defaults().*field.flag;
        return;
    case Type::Kind:
        item.kind = defaults().kind;
        return;
    case Type::Importance:
        item.importance = defaults().importance;
        return;
    }
}

// Takes `value` into the typed field when it has the field's type; false leaves the item as it was.
bool readInto(Item& item, const KnownField& field, const QJsonValue& value)
{
    switch (field.type) {
    case Type::Text:
        if (!value.isString())
            return false;
        item.*field.text = value.toString();
        return true;
    case Type::Flag:
        if (!value.isBool())
            return false;
        item.*field.flag = value.toBool();
        return true;
    case Type::Kind:
        // `toString` gives an empty string for a value that is no string, hence the separate
        // `isString` test.
        if (const std::optional<ItemKind> kind = parseItemKind(value.toString()); value.isString() && kind) {
            item.kind = *kind;
            return true;
        }
        return false;
    case Type::Importance:
        if (const std::optional<Importance> level = parseImportance(value.toString()); value.isString() && level) {
            item.importance = *level;
            return true;
        }
        return false;
    }
    return false;
}

} // namespace

Item Item::fromRecord(const QJsonObject& record)
{
    Item item;
    // Starts with every field left out; `setField` clears the bit of each member it can read. A
    // record holding only "name" clears bit 0, and the other 20 fields stay out of `toRecord`.
    item.m_leftOut = kAllLeftOut;
    for (auto member = record.constBegin(); member != record.constEnd(); ++member)
        item.setField(member.key(), member.value());
    return item;
}

QJsonObject Item::toRecord() const
{
    QJsonObject record;
    for (size_t i = 0; i < kKnown.size(); ++i) {
        const KnownField& field = kKnown[i];
        // A left-out field is written once it differs from its default. With bit 6 set, "favorite"
        // is skipped while false and written when true, although the bit stays set. A default Item
        // has no bits set and writes all its fields.
        if ((m_leftOut & (quint32(1) << i)) == 0 || !atDefault(*this, field))
            record.insert(field.key, typedValue(*this, field));
    }
    for (const auto& [key, value] : unknownFields) {
        // A number stored under "name" goes back from here while the typed name is empty. Once the
        // name gets a text, the loop above has already written the key and the old number is
        // dropped.
        if (!record.contains(key))
            record.insert(key, value);
    }
    return record;
}

QJsonValue Item::fieldValue(QStringView key) const
{
    // Follows the order of `toRecord`, typed value first and unknown member second, so both agree
    // on each key.
    if (const qsizetype index = knownIndex(key); index >= 0) {
        const KnownField& field = kKnown[size_t(index)];
        if ((m_leftOut & (quint32(1) << index)) == 0 || !atDefault(*this, field))
            return typedValue(*this, field);
    }
    for (const auto& [unknownKey, value] : unknownFields) {
        if (unknownKey == key)
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

void Item::setField(const QString& key, const QJsonValue& value)
{
    // Looked up before the typed field is tried, because either outcome may have to replace or
    // remove an old unreadable value. `readInto` does not touch the list, so the iterator stays
    // valid.
    const auto kept =
        std::find_if(unknownFields.begin(), unknownFields.end(),
                     [&key](const std::pair<QString, QJsonValue>& member) { return member.first == key; });
    if (const qsizetype index = knownIndex(key); index >= 0) {
        const KnownField& field = kKnown[size_t(index)];
        const quint32 bit = quint32(1) << index;
        if (readInto(*this, field, value)) {
            m_leftOut &= ~bit;
            if (kept != unknownFields.end())
                unknownFields.erase(kept);
            return;
        }
        // Without the reset, a typed value set earlier would still differ from its default and win
        // over the value kept below. An undefined value takes this path too, which removes a known
        // field from the record.
        resetToDefault(*this, field);
        m_leftOut |= bit;
    }
    if (value.isUndefined()) {
        if (kept != unknownFields.end())
            unknownFields.erase(kept);
    } else if (kept != unknownFields.end()) {
        kept->second = value;
    } else {
        unknownFields.append({key, value});
    }
}

} // namespace tamrel::engine
