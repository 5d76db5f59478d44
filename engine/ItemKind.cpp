/*
 * Converts kinds to their stored words and back; parsing compares the word with toWord of each
 * kItemKinds entry, so a new kind needs both places updated.
 */
#include "engine/ItemKind.h"

namespace tamrel::engine {

QString toWord(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Login:
        return QStringLiteral("login");
    case ItemKind::Card:
        return QStringLiteral("card");
    case ItemKind::Bank:
        return QStringLiteral("bank");
    }
    return {};
}

std::optional<ItemKind> parseItemKind(QStringView word)
{
    for (const ItemKind kind : kItemKinds)
        if (toWord(kind) == word)
            return kind;
    return std::nullopt;
}

} // namespace tamrel::engine
