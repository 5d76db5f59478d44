#pragma once

#include "exchange/ImportError.h"

#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QStringList>

#include <variant>

namespace tamrel::exchange::csv {

// Bounds that keep a hostile file from taking the memory: a CSV export of a very large vault stays far below.
inline constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kMaxRows = 100000; // the header included
inline constexpr qsizetype kMaxFields = 64;
// Notes may hold 20000 UTF-16 units, up to 60000 UTF-8 bytes; anything longer is no field of an item.
inline constexpr qsizetype kMaxFieldBytes = 64 * 1024;

// The rows of a file, the header first; blank lines are left out.
struct CsvTable
{
    QChar separator;
    QList<QStringList> rows;
};

// RFC 4180 text: fields quoted or not, "" for a quote inside a quoted field, line breaks (kept as LF) inside
// quotes, CRLF or LF between rows, a UTF-8 byte-order mark before the header. The separator is "," unless the
// header line holds more ";" than "," outside quotes. A quote inside an unquoted field is taken as it is;
// anything but a separator or a line end after a closing quote is refused. Refuses, with the line: a file
// over the bounds above, bytes that are not UTF-8, a quote left open, an empty file. Pure.
std::variant<CsvTable, ImportError> readCsv(QByteArrayView file);

} // namespace tamrel::exchange::csv
