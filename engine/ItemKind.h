#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tamrel::engine {

// What an item is. The stored record keeps the word; code that tells kinds apart compares the enum.
enum class ItemKind { Login, Card, Bank };
inline constexpr ItemKind kItemKinds[] = {ItemKind::Login, ItemKind::Card, ItemKind::Bank};

// "login", "card" or "bank".
QString toWord(ItemKind kind);
// The kind a word names, or nothing for a word this client does not know.
std::optional<ItemKind> parseItemKind(QStringView word);

} // namespace tamrel::engine
