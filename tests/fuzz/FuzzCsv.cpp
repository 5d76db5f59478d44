// libFuzzer entry for the CSV import: the reader, every format the header may name, a mapping, and the plan
// built from what they give. Also linked into the replay of the seed corpus that the test suite runs.

#include "exchange/ImportPlan.h"
#include "exchange/csv/CsvFormat.h"
#include "exchange/csv/CsvReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamrel::exchange;
    const QByteArrayView file(reinterpret_cast<const char*>(data), qsizetype(size));
    std::variant<csv::CsvTable, ImportError> read = csv::readCsv(file);
    const auto* table = std::get_if<csv::CsvTable>(&read);
    if (!table)
        return 0;
    for (const QStringList& row : table->rows) {
        if (row.isEmpty() || row.size() > csv::kMaxFields)
            __builtin_trap(); // the reader promised its bounds
    }
    static const csv::ColumnMapping mapping =
        std::get<csv::ColumnMapping>(csv::parseColumnMapping(QStringLiteral("name=a,number=b,section=c")));
    for (const std::optional<csv::ColumnMapping>& map : {std::optional<csv::ColumnMapping>(), std::optional(mapping)}) {
        std::variant<ImportSource, ImportError> entries = csv::entriesFromCsv(*table, map);
        if (const auto* source = std::get_if<ImportSource>(&entries)) {
            const ImportPlan plan = planImport(*source, {});
            if (plan.items.size() + plan.refusals.size() + plan.duplicates + plan.blank >
                source->entries.size() + source->refusals.size())
                __builtin_trap();
        }
    }
    return 0;
}
