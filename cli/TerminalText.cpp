#include "cli/TerminalText.h"

namespace tamrel::cli {
namespace {

bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
}

} // namespace

QString terminalSafe(const QString& text, TerminalText kind)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (!isControl(unit) || (unit == u'\t' && kind == TerminalText::Multiline)) {
            safe.append(character);
            continue;
        }
        safe.append(QStringLiteral("\\x%1").arg(unsigned(unit), 2, 16, QLatin1Char('0')));
    }
    return safe;
}

} // namespace tamrel::cli
