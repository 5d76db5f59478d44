/*
 * Turns a host command's result into a plain JSON value or a thrown StoreError, so callers await
 * one task and handle failure as an exception.
 */
#include "bridge/StoreCommand.h"

#include "bridge/HostBridge.h"
#include "engine/StoreError.h"

namespace tamrel::bridge {

QCoro::Task<QJsonValue> storeCommand(HostBridge& bridge, QString name, QJsonObject arguments)
{
    QCoro::Task<host::CommandResult> pending = bridge.call(name, std::move(arguments));
    host::CommandResult result = co_await pending;
    if (!result.ok)
        throw engine::StoreError(name, result.error);
    QJsonValue value = result.value;
    co_return value;
}

} // namespace tamrel::bridge
