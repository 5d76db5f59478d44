#pragma once

#include "engine/OfflineCopyStore.h"

#include <QByteArray>

#include <optional>

namespace tamrel::engine {

// The offline copy as JSON text: {format: 1, deviceId, email, revision, vaultKey, items, folders}, written
// in that order. Reading is strict at the top level (an unknown field, another format or a negative
// revision makes the whole copy invalid); unknown fields inside the nested records are dropped.
std::optional<OfflineCopy> parseOfflineCopy(const QByteArray& text);
QByteArray offlineCopyJson(const OfflineCopy& copy);

} // namespace tamrel::engine
