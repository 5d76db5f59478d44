/*
 * Reduces a card number to its ASCII digits, then names its brand from the leading digits, checks
 * its Luhn sum or groups it for display. The last three functions strip their input through
 * cardDigits first, so raw and already stripped text give the same answer. formatCardNumber also
 * asks cardBrand which grouping applies.
 */
#include "engine/CardNumber.h"

#include <QStringList>

namespace tamrel::engine {
namespace {

// The number formed by the first `count` digits (fewer when the number is shorter).
int prefix(const QString& digits, qsizetype count)
{
    return digits.left(count).toInt();
}

bool within(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

QString cardDigits(QStringView text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

QString cardBrand(QStringView number)
{
    const QString digits = cardDigits(number);
    if (digits.size() < 2)
        return QStringLiteral("other");
    const int p2 = prefix(digits, 2);
    const int p4 = prefix(digits, 4);
    if (digits.startsWith(u'4'))
        return QStringLiteral("visa");
    // A number still being typed can miss the four-digit ranges: "222" gives p4 = 222, below 2221,
    // so it stays "other" until the fourth digit arrives.
    if (within(p2, 51, 55) || within(p4, 2221, 2720))
        return QStringLiteral("mastercard");
    if (p2 == 34 || p2 == 37)
        return QStringLiteral("amex");
    if (p2 == 62)
        return QStringLiteral("unionpay");
    // 64 alone is not enough: 644 to 649 match, while 643 or a bare 64 falls through to "other".
    if (digits.startsWith(u"6011") || digits.startsWith(u"65") ||
        (p2 == 64 && digits.size() > 2 && digits.at(2) >= u'4'))
        return QStringLiteral("discover");
    if (within(p4, 3528, 3589))
        return QStringLiteral("jcb");
    return QStringLiteral("other");
}

bool luhnValid(QStringView number)
{
    const QString digits = cardDigits(number);
    if (digits.size() < 12 || digits.size() > 19)
        return false;
    int sum = 0;
    bool doubled = false;
    // Runs from the right so that the last digit is never doubled, whatever the length.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int value = digits.at(i).unicode() - u'0';
        if (doubled) {
            value *= 2;
            // Subtracting 9 adds the two digits of the product: 7 doubles to 14 and counts as 5,
            // that is 1 + 4.
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

QString formatCardNumber(QStringView number)
{
    const QString digits = cardDigits(number);
    QStringList groups;
    if (cardBrand(digits) == QStringLiteral("amex")) {
        // Groups a short number has not reached are empty and skipped, so no trailing blank
        // appears.
        for (const QString& group : {digits.left(4), digits.mid(4, 6), digits.mid(10)}) {
            if (!group.isEmpty())
                groups.append(group);
        }
    } else {
        for (qsizetype start = 0; start < digits.size(); start += 4)
            groups.append(digits.mid(start, 4));
    }
    return groups.join(u' ');
}

} // namespace tamrel::engine
