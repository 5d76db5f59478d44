#pragma once

#include "engine/OfflineCopyStore.h"

#include <QByteArray>

#include <optional>

namespace tamrel::engine {

// The offline copy as JSON text: {format: 1, deviceId, email, revision, vaultKey, items, folders}, written
// in that order. Reading is strict at the top level (an unknown field, another format or a negative
// revision makes the whole copy invalid); unknown fields inside the nested records are dropped.
//
// parseOfflineCopy checks the whole copy. readOfflineCopy checks everything but the item records, which it
// leaves in `uncheckedItems` for openOfflineCopyItems(), so that the vault-key record can prove the master
// password before the bulk of the copy is parsed; a copy whose items cannot even be told apart from the rest
// is read whole. All are pure functions, safe on any thread.
std::optional<OfflineCopy> parseOfflineCopy(const QByteArray& text);
// A text passed in as its only holder (moved) becomes the item records' text without being copied.
std::optional<OfflineCopy> readOfflineCopy(QByteArray text);
// The members of the copy before its item records, from the start of its text (`start` may stop anywhere
// after them): a copy with `itemsUnread` set, checked like readOfflineCopy checks the rest. Nothing when the
// start does not hold all of them before "items", in the order the copy is written: the whole text then
// tells. Pure; safe on any thread.
std::optional<OfflineCopy> readOfflineCopyStart(const QByteArray& start);
// Parses and checks the deferred item records into `copy.items`; false when they are not a valid list of
// server item records (the copy is then unusable), or when they were never read (`itemsUnread`). True at
// once when nothing is deferred.
bool openOfflineCopyItems(OfflineCopy& copy);
QByteArray offlineCopyJson(const OfflineCopy& copy);

} // namespace tamrel::engine
