/*
 * Stores the engine's offline copy by sending cache commands to the host. Loading uses call(),
 * whose failure comes back as a result and is turned into "no copy", while saving and clearing use
 * request() and let its failure reach the caller.
 */
#include "ui/bridge/OfflineCopyAdapter.h"

#include "engine/OfflineCopyRecord.h"
#include "ui/bridge/HostBridge.h"
#include "ui/bridge/PreferenceStore.h"
#include "ui/bridge/UiLog.h"

namespace tamrel::ui {

OfflineCopyAdapter::OfflineCopyAdapter(HostBridge& bridge, std::function<bool()> enabled)
    : m_bridge(bridge), m_enabled(std::move(enabled))
{}

bool OfflineCopyAdapter::preferenceEnabled()
{
    return PreferenceStore::value(QStringLiteral("tamrel.offlineCopy")) != QStringLiteral("off");
}

QCoro::Task<std::optional<engine::OfflineCopy>> OfflineCopyAdapter::load()
{
    // Asked at each call, so a changed preference takes effect without a new adapter.
    if (!m_enabled())
        co_return std::nullopt;
    QCoro::Task<host::CommandResult> pending = m_bridge.call(QStringLiteral("cache_read"));
    const host::CommandResult result = co_await pending;
    // A file that cannot be read is no copy, like a missing one: the offline unlock then reports "network".
    if (!result.ok) {
        qCWarning(lcUi) << "reading the offline copy failed:" << result.error;
        co_return std::nullopt;
    }
    // A successful reply without a string, such as null, also counts as no copy.
    if (!result.value.isString())
        co_return std::nullopt;
    co_return engine::parseOfflineCopy(result.value.toString().toUtf8());
}

QCoro::Task<> OfflineCopyAdapter::save(engine::OfflineCopy copy)
{
    if (!m_enabled())
        co_return;
    // The JSON travels as one string, not as a nested object; load() turns it back into UTF-8
    // before parsing.
    QJsonObject arguments{{QStringLiteral("value"), QString::fromUtf8(engine::offlineCopyJson(copy))}};
    QCoro::Task<QJsonValue> pending = m_bridge.request(QStringLiteral("cache_write"), std::move(arguments));
    co_await pending;
}

QCoro::Task<> OfflineCopyAdapter::clear()
{
    QCoro::Task<QJsonValue> pending = m_bridge.request(QStringLiteral("cache_delete"));
    co_await pending;
}

} // namespace tamrel::ui
