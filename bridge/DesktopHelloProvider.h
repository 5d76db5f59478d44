#pragma once

#include "bridge/HelloBlobStore.h"
#include "engine/ApiClient.h"
#include "engine/HelloProvider.h"

namespace tamrel::bridge {

class HostBridge;

// The hello provider inside the host: the platform key through "hello_available", "hello_create" and
// "hello_sign" (any failure answers false or nothing), the record through HelloBlobStore, and the three
// server calls through the host's HTTP bridge. Main thread only; `bridge` must outlive it.
class DesktopHelloProvider : public engine::HelloProvider
{
public:
    // `origin`: the configured server origin.
    DesktopHelloProvider(HostBridge& bridge, QString origin);

    QCoro::Task<bool> available() override;
    QCoro::Task<bool> createKey() override;
    QCoro::Task<std::optional<crypto::SecretBytes>> sign(QByteArray challenge) override;

    QCoro::Task<std::optional<crypto::HelloBlob>> loadBlob(QString deviceId) override;
    QCoro::Task<> saveBlob(crypto::HelloBlob blob) override;
    QCoro::Task<> deleteBlob() override;

    QCoro::Task<engine::ApiResult> setup(QString token, QString authHash) override;
    QCoro::Task<engine::ApiResult> unlock(QString token) override;
    QCoro::Task<engine::ApiResult> disable(QString token) override;

private:
    QCoro::Task<bool> askTrue(QString command);

    HostBridge& m_bridge;
    HelloBlobStore m_blobs;
    engine::HelloApiClient m_api;
};

} // namespace tamrel::bridge
