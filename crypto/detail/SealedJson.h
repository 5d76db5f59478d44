#pragma once

// Inside the crypto library only: sealing and opening JSON documents, shared by private and shared items
// and the section list.

#include "crypto/EncryptedEnvelope.h"
#include "crypto/ItemCrypto.h"
#include "crypto/KeyHandle.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace tamrel::crypto::detail {

// The compact JSON text of `object` as UTF-8, in a wiped buffer.
SecretBytes compactJson(const QJsonObject& object);
// Any JSON text (object, array, string, number, literal) as strict UTF-8; nullopt when it is not.
std::optional<QJsonValue> parseJsonValue(QByteArrayView utf8);

// Seals the item body and name under `key` with the given contexts; wipes the plaintexts.
SealedItem sealItemWithContexts(const KeyHandle& key, const QString& lowerId, const QJsonObject& item,
                                QByteArrayView bodyContext, QByteArrayView nameContext);
// Opens an envelope holding JSON; a plaintext that is not JSON raises "invalid-item" `notJsonMessage`.
QJsonValue openJsonEnvelope(const KeyHandle& key, const EncryptedEnvelope& envelope, QByteArrayView context,
                            const QString& notJsonMessage);

} // namespace tamrel::crypto::detail
