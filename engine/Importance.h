#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tamrel::engine {

// How much an item matters to its owner, in rising order. The stored record keeps the word.
enum class Importance { Normal, Important, VeryImportant, Sensitive };
inline constexpr Importance kImportanceLevels[] = {Importance::Normal, Importance::Important, Importance::VeryImportant,
                                                   Importance::Sensitive};

// "normal", "important", "very_important" or "sensitive".
QString toWord(Importance level);
// The level a word names, or nothing for a word this client does not know.
std::optional<Importance> parseImportance(QStringView word);

} // namespace tamrel::engine
