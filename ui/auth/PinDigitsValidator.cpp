/*
 * Rewrites the input in place instead of rejecting it, so a paste with other characters keeps its
 * digits.
 */
#include "ui/auth/PinDigitsValidator.h"

namespace tamrel::ui {

QString PinDigitsValidator::keepDigits(const QString& text)
{
    QString digits;
    for (const QChar character : text) {
        if (digits.size() == kLength)
            break;
        if (character >= u'0' && character <= u'9')
            digits.append(character);
    }
    return digits;
}

QValidator::State PinDigitsValidator::validate(QString& input, int& position) const
{
    // The cursor keeps its place among the digits before it.
    const int digitsBefore = int(keepDigits(input.left(position)).size());
    // "12a34" with the cursor at 3 becomes "1234" with the cursor at 2.
    input = keepDigits(input);
    position = std::min(digitsBefore, int(input.size()));
    // Short or empty input is Acceptable too.
    return Acceptable;
}

} // namespace tamrel::ui

#include "moc_PinDigitsValidator.cpp"
