/*
 * Picks the import format from a given word or from the file's content, with CSV as the fallback
 * for content.
 */
#include "exchange/ImportFormat.h"

#include "exchange/TamrelExport.h"

namespace tamrel::exchange {

// The match is exact, so "KDBX" in capitals gives nothing.
std::optional<ImportFormat> parseImportFormat(QStringView word)
{
    if (word == u"tamrel")
        return ImportFormat::Tamrel;
    if (word == u"kdbx")
        return ImportFormat::Kdbx;
    if (word == u"csv")
        return ImportFormat::Csv;
    return std::nullopt;
}

ImportFormat detectImportFormat(QByteArrayView file)
{
    // KeePass 2: 0x9AA2D903 then 0xB54BFB67, little-endian.
    if (file.startsWith(QByteArrayView("\x03\xD9\xA2\x9A\x67\xFB\x4B\xB5", 8)))
        return ImportFormat::Kdbx;
    // White space is skipped only to find the brace. An empty or blank file ends the loop at its
    // size and counts as CSV.
    qsizetype first = 0;
    while (first < file.size() &&
           (file[first] == ' ' || file[first] == '\t' || file[first] == '\r' || file[first] == '\n'))
        ++first;
    if (first < file.size() && file[first] == '{' && looksLikeTamrelExport(file))
        return ImportFormat::Tamrel;
    return ImportFormat::Csv;
}

} // namespace tamrel::exchange
