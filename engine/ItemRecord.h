#pragma once

#include "engine/Item.h"
#include "engine/ItemKind.h"
#include "engine/Shape.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace tamrel::engine {

// Limits the engine applies when it builds or checks an item itself (quick saves, save offers), in
// UTF-16 code units.
inline constexpr qsizetype kItemNameLimit = 200;
inline constexpr qsizetype kItemUsernameLimit = 512;
inline constexpr qsizetype kItemPasswordLimit = 4096;
inline constexpr qsizetype kItemUrlLimit = 2048;

// The words of every kind, as the stored record writes them.
const QStringList& itemKinds();
// "normal", "important", "very_important", "sensitive", in rising order.
const QStringList& importanceLevels();
// The category this client gives an item of `kind` when it creates one or changes its kind: "login" for
// logins, "finance" for every other kind.
QString categoryForKind(ItemKind kind);

// The plain item record: every field with its rule and default, non-strict (unlisted fields are dropped).
// Shared, immutable; thread-safe.
const Shape& itemShape();

// The record `value` checked against the item shape, with defaults filled and unlisted fields dropped;
// nullopt when it does not pass. Pure.
std::optional<Item> parseItem(const QJsonValue& value);
// The same for an opened item's record. Pure.
std::optional<Item> parseItem(const Item& opened);

// The outcome of the editor's save check: on success `data`; on failure `field`, a key of the item
// field table, or nullopt when the failing field is not one the screens show.
struct ItemValidation
{
    bool ok = false;
    std::optional<Item> data;
    std::optional<QString> field;
};

// Checks `edit` as the editor saves it: `name` trimmed, a card's `expiry` normalised, then the item
// shape. On success `data` is `stored` (nullopt for a new item) overlaid with the checked fields, so
// fields this client does not know survive an edit; the edit's own unknown fields do not. Pure.
ItemValidation validateItem(const Item& edit, const std::optional<Item>& stored);

// The start of a new item of `kind`: every text empty, the kind's category, not a favourite, importance
// "normal", not awaiting review. Pure.
Item blankItem(ItemKind kind);

// A card expiry as MM/YY when `text` is a month of one or two digits and a year of two or four digits,
// optionally separated by "/", "-" or "." and white space (3/2027 → 03/27, 1225 → 12/25); months are
// not range-checked. Any other text comes back trimmed but otherwise unchanged. Pure.
QString normalizeExpiry(const QString& text);

} // namespace tamrel::engine
