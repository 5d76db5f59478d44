/*
 * Checks typed values before a command acts on them. Both functions return the error text to show,
 * so an empty optional means the value passed. Fields without a branch here, such as a name, pass
 * unchecked.
 */
#include "cli/InputChecks.h"

#include "crypto/Totp.h"
#include "engine/ItemRecord.h"

#include <QRegularExpression>

namespace tamrel::cli {

std::optional<QString> invalidFieldValue(const QString& field, const QString& value)
{
    if (field == QStringLiteral("importance")) {
        // Compared with letter case, so a level has to be typed exactly as the error message lists
        // it.
        if (!engine::importanceLevels().contains(value))
            return QStringLiteral("--importance takes %1").arg(engine::importanceLevels().join(QStringLiteral(", ")));
    } else if (field == QStringLiteral("pin")) {
        static const QRegularExpression pin(QStringLiteral("^[0-9]{4}$"));
        if (!pin.match(value).hasMatch())
            return QStringLiteral("the pin is exactly 4 digits");
    } else if (field == QStringLiteral("totpSecret")) {
        if (!crypto::totp::parseSecret(value))
            return QStringLiteral("totpSecret takes a Base32 secret or an otpauth://totp/ address");
    }
    return std::nullopt;
}

std::optional<QString> invalidNumber(const QString& option, const QString& text, int min, int max, int* number)
{
    bool ok = false;
    // toInt clears `ok` for text such as "12x" and for numbers too large for an int, so neither
    // reaches the range test as a 0. `number` is written only on success.
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return QStringLiteral("--%1 takes a whole number from %2 to %3").arg(option).arg(min).arg(max);
    *number = value;
    return std::nullopt;
}

} // namespace tamrel::cli
