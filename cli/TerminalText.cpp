/*
 * Replaces control characters with visible hex escapes, looking at one UTF-16 unit at a time. Text
 * without any is returned as it came.
 */
#include "cli/TerminalText.h"

#include <algorithm>

namespace tamrel::cli {
namespace {

bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
}

} // namespace

QString terminalSafe(const QString& text, TerminalText kind)
{
    const auto needsEscape = [kind](QChar character) {
        const char16_t unit = character.unicode();
        // Only the tab is exempt, and only in Multiline: a newline becomes \x0a in either kind.
        return isControl(unit) && !(unit == u'\t' && kind == TerminalText::Multiline);
    };
    // Nearly every text has nothing to escape: it is shared, not copied.
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString safe;
    safe.reserve(text.size());
    for (const QChar character : text) {
        if (!needsEscape(character)) {
            safe.append(character);
            continue;
        }
        // Two digits are enough because isControl ends at 0x9f; a tab in a Line value becomes
        // \x09.
        safe.append(QStringLiteral("\\x%1").arg(unsigned(character.unicode()), 2, 16, QLatin1Char('0')));
    }
    return safe;
}

} // namespace tamrel::cli
