#pragma once

#include "crypto/EncryptedEnvelope.h"
#include "crypto/KeyHandle.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tamrel::crypto {

// The encrypted form of one item: a body envelope and a name envelope, both bound to the item's id.
struct SealedItem
{
    QString id; // lower-cased
    EncryptedEnvelope body;
    EncryptedEnvelope name;
};

// Seals the compact JSON of `item` and its `name` under the vault key. An id that is not a UUID v4
// raises "invalid-input" "Item id must be a UUID v4" before anything is encrypted. Thread-safe.
SealedItem sealItem(const KeyHandle& vaultKey, QStringView itemId, const QJsonObject& item);
// Opens the body and parses it: whatever JSON value it holds (callers check its shape). Raises the
// envelope's errors, "decrypt-failed", or "invalid-item" "Vault item is not valid JSON". Thread-safe.
QJsonValue openItem(const KeyHandle& vaultKey, const SealedItem& sealed);

} // namespace tamrel::crypto
