#pragma once

#include "engine/SecureStore.h"

#include <QHash>

namespace tamrel::engine {

// The store of a page that runs outside the host: nothing survives the process, PIN records are kept per
// device id, and there is no clearSession. Serves tests too; `failReads`/`failWrites` make it fail.
class InMemorySecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<StoredSession>> loadSession() override;
    QCoro::Task<> saveSession(StoredSession session) override;
    QCoro::Task<std::optional<crypto::PinBlob>> loadPin(QString deviceId) override;
    QCoro::Task<> savePin(crypto::PinBlob blob) override;
    QCoro::Task<> deletePin(QString deviceId) override;
    QCoro::Task<> clear() override;

    std::optional<StoredSession> session;
    QHash<QString, crypto::PinBlob> pins;
    bool failReads = false;
    bool failWrites = false;
};

} // namespace tamrel::engine
