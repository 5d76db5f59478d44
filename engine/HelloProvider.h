#pragma once

#include "crypto/HelloCrypto.h"
#include "crypto/SecretBytes.h"
#include "engine/ApiResult.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tamrel::engine {

// Unlocking with a platform-bound key: the host's key commands, the device's hello record and the three
// hello endpoints. Present only inside the host. Failures of the platform calls answer false or nothing;
// server calls answer a failed ApiResult; the blob store's failures throw StoreError.
class HelloProvider
{
public:
    virtual ~HelloProvider() = default;

    virtual QCoro::Task<bool> available() = 0;
    virtual QCoro::Task<bool> createKey() = 0;
    // The platform key's deterministic signature over `challenge`, or nothing (cancelled or failed).
    virtual QCoro::Task<std::optional<crypto::SecretBytes>> sign(QByteArray challenge) = 0;
    QByteArray challenge(const QString& deviceId) const { return crypto::hello::challenge(deviceId); }

    // The device's record only when it belongs to `deviceId` (lower-cased) and is well formed.
    virtual QCoro::Task<std::optional<crypto::HelloBlob>> loadBlob(QString deviceId) = 0;
    virtual QCoro::Task<> saveBlob(crypto::HelloBlob blob) = 0;
    virtual QCoro::Task<> deleteBlob() = 0;

    virtual QCoro::Task<ApiResult> setup(QString token, QString authHash) = 0;
    virtual QCoro::Task<ApiResult> unlock(QString token) = 0;
    virtual QCoro::Task<ApiResult> disable(QString token) = 0;
};

} // namespace tamrel::engine
