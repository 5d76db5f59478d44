#pragma once

#include "engine/OfflineCopyStore.h"

#include <functional>

namespace tamrel::ui {

class HostBridge;

// The engine's offline copy over the host's "cache_read", "cache_write" and "cache_delete". The user's
// "tamrel.offlineCopy" preference is read at every load and save (anything but "off" means on); clear
// deletes whatever the preference. Main thread only; `bridge` must outlive it.
class OfflineCopyAdapter : public engine::OfflineCopyStore
{
public:
    // `enabled`: whether the copy is on; by default the preference store's answer.
    explicit OfflineCopyAdapter(HostBridge& bridge, std::function<bool()> enabled = preferenceEnabled);

    // Nothing when off, missing, unreadable (a failed read included) or not a valid copy. The item records
    // come unchecked (engine::readOfflineCopy); engine::openOfflineCopyItems checks them.
    QCoro::Task<std::optional<engine::OfflineCopy>> load() override;
    // Reads only the start of the file ("cache_read_start") when it holds everything before the item
    // records (engine::readOfflineCopyStart); otherwise the whole copy, as load.
    QCoro::Task<std::optional<engine::OfflineCopy>> loadKeyPart() override;
    // Writes only when on; a failed write throws HostCommandError.
    QCoro::Task<> save(engine::OfflineCopy copy) override;
    // Throws HostCommandError when the file cannot be removed.
    QCoro::Task<> clear() override;

    // The "tamrel.offlineCopy" preference: on unless it is exactly "off".
    static bool preferenceEnabled();

private:
    HostBridge& m_bridge;
    std::function<bool()> m_enabled;
};

} // namespace tamrel::ui
