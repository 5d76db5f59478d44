#pragma once

#include "crypto/HelloCrypto.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tamrel::bridge {

class HostBridge;

// The device's hello record in the host's "hello" entry. Reads are strict and give nothing for anything
// unreadable; failures of the host commands throw engine::StoreError. Main thread only; `bridge` must outlive
// it.
class HelloBlobStore
{
public:
    explicit HelloBlobStore(HostBridge& bridge);

    // The record only when its device id equals `deviceId` lower-cased and its fields decode to 12, 32 and
    // 16 bytes.
    QCoro::Task<std::optional<crypto::HelloBlob>> loadBlob(QString deviceId);
    QCoro::Task<> saveBlob(crypto::HelloBlob blob);
    QCoro::Task<> deleteBlob();

private:
    HostBridge& m_bridge;
};

} // namespace tamrel::bridge
