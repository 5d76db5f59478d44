/*
 * Strips white space from both ends of a string, testing one UTF-16 unit at a time until a
 * non-space stops it.
 */
#include "crypto/TextTrim.h"

#include <QChar>

namespace tamrel::crypto {

bool isTrimmableSpace(char16_t c)
{
    switch (c) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u' ':
    case 0x00a0:
    case 0xfeff:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        // The category test alone would miss the controls, U+FEFF, U+2028 and U+2029, none of
        // which is Zs.
        return QChar::category(char32_t(c)) == QChar::Separator_Space;
    }
}

QString trimWhiteSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmableSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isTrimmableSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace tamrel::crypto
