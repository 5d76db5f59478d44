#pragma once

#include <QString>
#include <QStringView>

namespace tamrel::engine {

// Card numbers as the item view and the card save offer read them. Each function works on the decimal
// digits of its argument, so typed text with blanks or hyphens may be passed as it is. All pure.

// `text` with every character that is not an ASCII digit removed.
QString cardDigits(QStringView text);

// "visa", "mastercard", "amex", "unionpay", "discover", "jcb", or "other" (also for fewer than two digits),
// from the number's leading digits.
QString cardBrand(QStringView number);

// The Luhn check over 12 to 19 digits; any other count of digits fails.
bool luhnValid(QStringView number);

// The digits in groups joined by single blanks: 4, 6 and the rest for "amex", otherwise fours.
QString formatCardNumber(QStringView number);

} // namespace tamrel::engine
