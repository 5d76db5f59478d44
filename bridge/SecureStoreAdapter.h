#pragma once

#include "engine/SecureStore.h"

namespace tamrel::bridge {

class HostBridge;

// The engine's secure store over the host's "store_get", "store_set" and "store_delete" with the entries
// "session" and "pin". Everything read back is checked strictly; a value that fails any check is absent.
// Failures of the host commands throw engine::StoreError. Main thread only; `bridge` must outlive it.
class SecureStoreAdapter : public engine::SecureStore
{
public:
    explicit SecureStoreAdapter(HostBridge& bridge);

    QCoro::Task<std::optional<engine::StoredSession>> loadSession() override;
    QCoro::Task<> saveSession(engine::StoredSession session) override;
    QCoro::Task<std::optional<crypto::PinBlob>> loadPin(QString deviceId) override;
    QCoro::Task<> savePin(crypto::PinBlob blob) override;
    QCoro::Task<> deletePin(QString deviceId) override;
    // Removes "session", then "pin"; "hello" belongs to the hello provider.
    QCoro::Task<> clear() override;
    bool offersClearSession() const override { return true; }
    QCoro::Task<> clearSession() override;

private:
    // The entry's text, or nothing when the host answers anything but a text.
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> remove(QString key);

    HostBridge& m_bridge;
};

} // namespace tamrel::bridge
