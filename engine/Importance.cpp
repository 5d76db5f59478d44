/*
 * Converts importance levels to their stored words and back.
 */
#include "engine/Importance.h"

namespace tamrel::engine {

QString toWord(Importance level)
{
    switch (level) {
    case Importance::Normal:
        return QStringLiteral("normal");
    case Importance::Important:
        return QStringLiteral("important");
    case Importance::VeryImportant:
        return QStringLiteral("very_important");
    case Importance::Sensitive:
        return QStringLiteral("sensitive");
    }
    return {};
}

std::optional<Importance> parseImportance(QStringView word)
{
    // Searches through `toWord`, so both directions share one spelling; a level missing from
    // `kImportanceLevels` would be written but never read back. The match is exact, including
    // case.
    for (const Importance level : kImportanceLevels)
        if (toWord(level) == word)
            return level;
    return std::nullopt;
}

} // namespace tamrel::engine
