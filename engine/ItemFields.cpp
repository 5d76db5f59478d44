/*
 * Holds one table of field traits and, for each item kind, the order in which its fields appear.
 * `fieldsForKind` picks an order and `resolve` looks up each key through `fieldSpec`, copying the
 * entries into a new list. `itemFields` and `fieldSpec` point into the static table instead, so
 * their results stay valid for the life of the program.
 */
#include "engine/ItemFields.h"

#include <array>

namespace tamrel::engine {
namespace {

constexpr std::array<ItemField, 13> kFields{{
    {.key = u"name", .max = 200},
    {.key = u"username", .copy = true, .ltr = true, .max = 512},
    {.key = u"password", .copy = true, .secret = true, .ltr = true, .mono = true, .max = 4096},
    {.key = u"url", .ltr = true, .max = 2048},
    {.key = u"notes", .multiline = true, .max = 20000},
    {.key = u"holder", .copy = true, .max = 200},
    {.key = u"number", .copy = true, .secret = true, .ltr = true, .mono = true, .max = 64},
    {.key = u"expiry", .copy = true, .ltr = true, .mono = true, .max = 7},
    {.key = u"cvv", .copy = true, .secret = true, .ltr = true, .mono = true, .max = 8},
    {.key = u"pin", .copy = true, .secret = true, .ltr = true, .mono = true, .max = 16},
    {.key = u"bankName", .max = 200},
    {.key = u"iban", .copy = true, .secret = true, .ltr = true, .mono = true, .max = 64},
    {.key = u"swift", .copy = true, .ltr = true, .mono = true, .max = 16},
}};

// The three orders hold keys only; traits such as `secret` or `max` are changed in `kFields` and
// apply to every kind that lists the key.
constexpr std::array<QStringView, 5> kLoginOrder{u"name", u"username", u"password", u"url", u"notes"};
constexpr std::array<QStringView, 8> kCardOrder{u"name", u"holder", u"number",   u"expiry",
                                                u"cvv",  u"pin",    u"bankName", u"notes"};
constexpr std::array<QStringView, 8> kBankOrder{u"name", u"holder", u"bankName", u"number",
                                                u"iban", u"swift",  u"pin",      u"notes"};

QList<ItemField> resolve(std::span<const QStringView> keys)
{
    QList<ItemField> fields;
    fields.reserve(qsizetype(keys.size()));
    // Each key in an order must have an entry in `kFields`, because the pointer from `fieldSpec`
    // is dereferenced without a test.
    for (QStringView key : keys)
        fields.append(*fieldSpec(key));
    return fields;
}

} // namespace

std::span<const ItemField> itemFields()
{
    return kFields;
}

QList<ItemField> fieldsForKind(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Login:
        return resolve(kLoginOrder);
    case ItemKind::Card:
        return resolve(kCardOrder);
    case ItemKind::Bank:
        return resolve(kBankOrder);
    }
    return {};
}

const ItemField* fieldSpec(QStringView key)
{
    for (const ItemField& field : kFields) {
        if (field.key == key)
            return &field;
    }
    // Null tells the caller that the key has no entry.
    return nullptr;
}

} // namespace tamrel::engine
