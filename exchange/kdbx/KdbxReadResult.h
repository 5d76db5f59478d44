#pragma once

#include "exchange/ImportedEntry.h"
#include "exchange/kdbx/KdbxError.h"
#include "exchange/kdbx/KdbxReadReport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <variant>

namespace tamrel::exchange {

// The entries a database gave, in document order, and what became of the rest.
struct KdbxImport
{
    QList<ImportedEntry> entries;
    KdbxReadReport report;
};

// The entries of a database and the report, or why it could not be read.
class KdbxReadResult
{
public:
    KdbxReadResult(KdbxImport value) : m_held(std::in_place_index<0>, std::move(value)) {}
    KdbxReadResult(KdbxError error) : m_held(std::in_place_index<1>, error) {}

    bool ok() const { return m_held.index() == 0; }
    // Only when ok().
    const KdbxImport& value() const { return std::get<0>(m_held); }
    KdbxImport& value() { return std::get<0>(m_held); }
    // Only when not ok().
    KdbxError error() const { return std::get<1>(m_held); }

private:
    std::variant<KdbxImport, KdbxError> m_held;
};

} // namespace tamrel::exchange
