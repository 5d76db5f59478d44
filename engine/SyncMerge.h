#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace tamrel::engine {

// Applies one page of server changes, in order, to the own records (keyed by id as the server sent it).
// A change older than the held record is skipped; otherwise a tombstone (a change with `deleted`) removes
// the record and any other change replaces it, so an equal version takes the server's copy. A tombstone
// for an unknown id changes nothing. Pure apart from `records`.
void mergeChanges(QHash<QString, QJsonObject>& records, const QJsonArray& changes);

} // namespace tamrel::engine
