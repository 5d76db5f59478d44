#pragma once

#include "engine/OfflineCopyStore.h"

#include <functional>

namespace tamrel::bridge {

class HostBridge;

// The engine's offline copy over the host's "cache_read", "cache_write" and "cache_delete". Whether the copy
// is on is asked at every load and save; clear deletes either way. Main thread only; `bridge` must outlive
// it.
class OfflineCopyAdapter : public engine::OfflineCopyStore
{
public:
    // `enabled`: whether the copy is on (the application's preference; always, on the command line).
    OfflineCopyAdapter(HostBridge& bridge, std::function<bool()> enabled);

    // Nothing when off, missing, unreadable (a failed read included) or not a valid copy. The item records
    // come unchecked (engine::readOfflineCopy); engine::openOfflineCopyItems checks them.
    QCoro::Task<std::optional<engine::OfflineCopy>> load() override;
    // Reads only the start of the file ("cache_read_start") when it holds everything before the item
    // records (engine::readOfflineCopyStart); otherwise the whole copy, as load.
    QCoro::Task<std::optional<engine::OfflineCopy>> loadKeyPart() override;
    // Writes only when on; a failed write throws engine::StoreError.
    QCoro::Task<> save(engine::OfflineCopy copy) override;
    // Throws engine::StoreError when the file cannot be removed.
    QCoro::Task<> clear() override;

private:
    HostBridge& m_bridge;
    std::function<bool()> m_enabled;
};

} // namespace tamrel::bridge
