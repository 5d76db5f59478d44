#pragma once

#include "exchange/ImportPlan.h"

#include "engine/EngineError.h"
#include "engine/VaultEngine.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tamrel::exchange {

struct ImportRunOptions
{
    // After each item, and once with (0, total) before the first.
    std::function<void(qsizetype done, qsizetype total)> progress;
    // Asked between items; true stops the run there.
    std::function<bool()> cancelled;
    // Before each pause of a rate-limited write, with its length.
    std::function<void(std::chrono::milliseconds pause)> waiting;
    // A rate-limited write waits this long, twice as long each time it is refused again, and gives up after
    // `maxRetries` refusals of one write.
    std::chrono::milliseconds firstBackoff{1000};
    std::chrono::milliseconds maxBackoff{30000};
    int maxRetries = 8;
};

// How far an import got.
struct ImportReport
{
    enum class Stop { Completed, Cancelled, ItemLimit, Failed };

    Stop stop = Stop::Completed;
    qsizetype imported = 0;
    qsizetype total = 0;
    qsizetype sectionsCreated = 0;
    std::optional<engine::EngineError> error; // why it stopped, for ItemLimit and Failed

    // {`imported`, `total`, `sectionsCreated`, `stopped`: "completed" | "cancelled" | "item_limit" | "error",
    // `error`: the key when it failed}.
    QJsonObject toJson() const;
};

// Writes `plan` into the unlocked `vault` through its normal operations: the new sections first, then one item
// at a time in file order. A rate-limited write is retried after a pause; "item_limit" stops the run, as does
// any other failure, with the count written so far. Once items were written, a sync brings the engine's
// offline copy up to date. Event loop; `vault` must outlive the task.
QCoro::Task<ImportReport> runImport(engine::VaultEngine& vault, ImportPlan plan, ImportRunOptions options = {});

} // namespace tamrel::exchange
