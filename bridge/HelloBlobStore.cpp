/*
 * Keeps the hello record as JSON text in one entry of the host's store, reached through
 * storeCommand. The entry's key is the same for every device, so the device id inside the record
 * decides on loading whether it belongs to the caller. Saving and deleting do not look at the
 * record already there.
 */
#include "bridge/HelloBlobStore.h"

#include "bridge/StoreCommand.h"
#include "engine/StoredRecords.h"

namespace tamrel::bridge {
namespace {

const QString kHello = QStringLiteral("hello");

} // namespace

HelloBlobStore::HelloBlobStore(HostBridge& bridge) : m_bridge(bridge) {}

QCoro::Task<std::optional<crypto::HelloBlob>> HelloBlobStore::loadBlob(QString deviceId)
{
    QJsonObject arguments{{QStringLiteral("key"), kHello}};
    QCoro::Task<QJsonValue> pending = storeCommand(m_bridge, QStringLiteral("store_get"), std::move(arguments));
    const QJsonValue answer = co_await pending;
    // A missing record is a normal outcome, so an answer that is not a text gives nothing instead
    // of an error.
    if (!answer.isString())
        co_return std::nullopt;
    std::optional<crypto::HelloBlob> blob = engine::parseHelloRecord(answer.toString());
    // Only the requested id is lower-cased, so a record stored with an upper-case id never matches.
    if (!blob || blob->deviceId != deviceId.toLower())
        co_return std::nullopt;
    co_return blob;
}

QCoro::Task<> HelloBlobStore::saveBlob(crypto::HelloBlob blob)
{
    QJsonObject arguments{{QStringLiteral("key"), kHello},
                          {QStringLiteral("value"), QString::fromUtf8(engine::helloRecordJson(blob))}};
    QCoro::Task<QJsonValue> pending = storeCommand(m_bridge, QStringLiteral("store_set"), std::move(arguments));
    co_await pending;
}

QCoro::Task<> HelloBlobStore::deleteBlob()
{
    // No device id is compared here: the entry goes whichever device it was written for.
    QJsonObject arguments{{QStringLiteral("key"), kHello}};
    QCoro::Task<QJsonValue> pending = storeCommand(m_bridge, QStringLiteral("store_delete"), std::move(arguments));
    co_await pending;
}

} // namespace tamrel::bridge
