#include "bridge/OfflineCopyAdapter.h"

#include "bridge/BridgeLog.h"
#include "bridge/HostBridge.h"
#include "bridge/StoreCommand.h"
#include "engine/OfflineCopyRecord.h"
#include "engine/StoreError.h"

namespace tamrel::bridge {

OfflineCopyAdapter::OfflineCopyAdapter(HostBridge& bridge, std::function<bool()> enabled)
    : m_bridge(bridge), m_enabled(std::move(enabled))
{}

QCoro::Task<std::optional<engine::OfflineCopy>> OfflineCopyAdapter::load()
{
    if (!m_enabled())
        co_return std::nullopt;
    // The byte form: tens of megabytes need no trip through UTF-16 and back.
    QCoro::Task<host::CommandResult> pending = m_bridge.callBytes(QStringLiteral("cache_read"));
    host::CommandResult result = co_await pending;
    // A file that cannot be read is no copy, like a missing one: the offline unlock then reports "network".
    if (!result.ok) {
        qCWarning(lcBridge) << "reading the offline copy failed:" << result.error;
        co_return std::nullopt;
    }
    if (!result.bytes)
        co_return std::nullopt;
    // The item records wait until the engine has checked the master password against the vault-key record.
    // Handed over rather than shared, the file's text becomes the items' text without a copy.
    std::optional<engine::OfflineCopy> copy = engine::readOfflineCopy(std::move(*result.bytes));
    co_return copy;
}

QCoro::Task<std::optional<engine::OfflineCopy>> OfflineCopyAdapter::loadKeyPart()
{
    if (!m_enabled())
        co_return std::nullopt;
    // A wrong master password is known from the first kilobyte; the tens of megabytes of items can wait.
    QCoro::Task<host::CommandResult> pending = m_bridge.callBytes(QStringLiteral("cache_read_start"));
    const host::CommandResult result = co_await pending;
    if (!result.ok) {
        qCWarning(lcBridge) << "reading the offline copy failed:" << result.error;
        co_return std::nullopt;
    }
    if (!result.bytes)
        co_return std::nullopt;
    std::optional<engine::OfflineCopy> start = engine::readOfflineCopyStart(*result.bytes);
    if (start)
        co_return start;
    // Written in another order, or not a copy at all: the whole file decides.
    QCoro::Task<std::optional<engine::OfflineCopy>> whole = load();
    co_return co_await whole;
}

QCoro::Task<> OfflineCopyAdapter::save(engine::OfflineCopy copy)
{
    if (!m_enabled())
        co_return;
    const QByteArray text = engine::offlineCopyJson(copy);
    QCoro::Task<host::CommandResult> pending = m_bridge.callBytes(QStringLiteral("cache_write"), text);
    const host::CommandResult result = co_await pending;
    if (!result.ok)
        throw engine::StoreError(QStringLiteral("cache_write"), result.error);
}

QCoro::Task<> OfflineCopyAdapter::clear()
{
    QCoro::Task<QJsonValue> pending = storeCommand(m_bridge, QStringLiteral("cache_delete"));
    co_await pending;
}

} // namespace tamrel::bridge
