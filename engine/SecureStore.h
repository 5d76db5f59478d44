#pragma once

#include "crypto/PinCrypto.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tamrel::engine {

// The signed-in session as the secure store keeps it.
struct StoredSession
{
    QString token;
    QString email;
    QString deviceId;

    bool operator==(const StoredSession&) const = default;
};

// The secrets that survive a restart: the session and the device's PIN record. Reads give nothing for an
// absent or unreadable record; failures of the store itself throw StoreError and reach the caller.
// Used from the event loop.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<StoredSession>> loadSession() = 0;
    virtual QCoro::Task<> saveSession(StoredSession session) = 0;
    // The PIN record only when it belongs to `deviceId` exactly.
    virtual QCoro::Task<std::optional<crypto::PinBlob>> loadPin(QString deviceId) = 0;
    virtual QCoro::Task<> savePin(crypto::PinBlob blob) = 0;
    // Removes the PIN record when it belongs to `deviceId` or cannot be read.
    virtual QCoro::Task<> deletePin(QString deviceId) = 0;
    // Removes the session and the PIN record.
    virtual QCoro::Task<> clear() = 0;
    // Whether clearSession exists: a store that can drop the session alone keeps the PIN across sign-outs.
    virtual bool offersClearSession() const { return false; }
    virtual QCoro::Task<> clearSession() { co_return; }
};

} // namespace tamrel::engine
