#pragma once

#include <QString>
#include <QStringView>

namespace tamrel::crypto {

// White space as the record formats define it: tab, vertical tab, form feed, space, no-break space, the
// byte-order mark, every space separator (Zs) and the line terminators LF, CR, U+2028 and U+2029.
// Unlike QChar::isSpace, U+FEFF counts and U+0085 does not, so names trim the same on every client.
bool isTrimmableSpace(char16_t c);
// `text` without white space at either end.
QString trimWhiteSpace(QStringView text);

} // namespace tamrel::crypto
