#pragma once

#include "exchange/ExportContent.h"

#include <QByteArray>

namespace tamrel::exchange {

// The content as this system's CSV (the columns of csv::tamrelCsvColumns, the section by its name), which the
// importer reads back without a mapping. Unencrypted: the caller has made sure the user wants that. Pure.
QByteArray exportCsv(const ExportContent& content);

} // namespace tamrel::exchange
