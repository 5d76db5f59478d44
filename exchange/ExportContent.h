#pragma once

#include "crypto/SectionList.h"
#include "engine/Outcome.h"
#include "engine/VaultEngine.h"

#include <QJsonObject>
#include <QList>

#include <qcoro/qcorotask.h>

namespace tamrel::exchange {

// What an export writes: item records with every field (a shared item's folderId empty) and the sections.
struct ExportContent
{
    QList<QJsonObject> items;
    crypto::SectionList sections;
};

// The opened items of the unlocked `vault`, the user's own only unless `includeShared` (then also the items of
// the shared collections it can read), sorted as the vault list gives them, with the section list. "locked"
// when the vault is not open. Items that do not open are left out. Event loop; `vault` must outlive the task.
QCoro::Task<engine::Outcome<ExportContent>> collectExport(engine::VaultEngine& vault, bool includeShared);

} // namespace tamrel::exchange
