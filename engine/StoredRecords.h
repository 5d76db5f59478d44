#pragma once

#include "crypto/HelloCrypto.h"
#include "crypto/PinCrypto.h"
#include "engine/SecureStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tamrel::engine {

// The records kept in the credential store, as JSON text with their fields in a fixed order. Reading is
// strict: anything that is not JSON, not a record, lacks a field, has a field of the wrong type or an
// extra field, counts as absent. Pure functions; thread-safe.

// "session": {token, email, deviceId}; the token must be of the desktop kind ("tmd_" and 43 characters).
std::optional<StoredSession> parseStoredSession(const QString& text);
QByteArray storedSessionJson(const StoredSession& session);

// "pin": {deviceId, pinSalt, iv, ciphertext, tag}, the last four standard Base64 (decoded on reading).
std::optional<crypto::PinBlob> parsePinRecord(const QString& text);
QByteArray pinRecordJson(const crypto::PinBlob& blob);

// "hello": {deviceId, iv, ciphertext, tag}; the decoded lengths must be 12, 32 and 16 bytes.
std::optional<crypto::HelloBlob> parseHelloRecord(const QString& text);
QByteArray helloRecordJson(const crypto::HelloBlob& blob);

} // namespace tamrel::engine
