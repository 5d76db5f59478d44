#pragma once

#include <QChar>
#include <QString>

namespace tamrel::ui {

// `value` as an isolated left-to-right run (U+2066 … U+2069), so that an email, number or code keeps its
// order inside right-to-left text and does not reorder the text around it.
inline QString isolateLeftToRight(const QString& value)
{
    return QChar(0x2066) + value + QChar(0x2069);
}

// `value` as an isolated run whose direction comes from its first strong character (U+2068 … U+2069), for
// texts that may be in either script and must not reorder the text around them.
inline QString isolateByContent(const QString& value)
{
    return QChar(0x2068) + value + QChar(0x2069);
}

} // namespace tamrel::ui
