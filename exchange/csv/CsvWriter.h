#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace tamrel::exchange::csv {

// RFC 4180 text, UTF-8 without a byte-order mark, CRLF after every row: a field is quoted when it holds a
// comma, a quote, a line break or white space at either end, and its quotes are doubled. Values are
// written exactly as they are. Pure.
QByteArray writeCsv(const QList<QStringList>& rows);

} // namespace tamrel::exchange::csv
