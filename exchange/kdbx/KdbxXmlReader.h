#pragma once

#include "exchange/kdbx/Checked.h"
#include "exchange/kdbx/InnerRandomStream.h"
#include "exchange/kdbx/KdbxReadResult.h"

#include <QByteArrayView>

namespace tamrel::exchange::kdbx {

// Reads the entries out of a database's inner XML, unprotecting every protected value with `stream` in
// document order (history entries included, though they are not imported). Skips the recycle bin and
// everything in it. When `expectedHeaderHash` is given (format 3.1), a header hash in the XML must match it.
// Damaged for malformed XML, a DOCTYPE, nesting past its bound or a bad protected value. Never throws.
Checked<KdbxImport> readKdbxXml(QByteArrayView xml, InnerRandomStream& stream, QByteArrayView expectedHeaderHash = {});

} // namespace tamrel::exchange::kdbx
