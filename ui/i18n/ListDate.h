#pragma once

#include <QString>

namespace tamrel::ui {

// The short date of list rows: day, abbreviated month name and year of an ISO 8601 time stamp, in the
// Gregorian calendar with Latin digits, in Baghdad's time zone, in the month names of ar-IQ for `lang` "ar"
// and of en-GB otherwise ("5 Mar 2025"). A time stamp that does not parse gives the empty text.
QString formatListDate(const QString& isoTimestamp, const QString& lang);

} // namespace tamrel::ui
