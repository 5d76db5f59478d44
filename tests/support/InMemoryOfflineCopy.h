#pragma once

#include "engine/OfflineCopyStore.h"

#include <optional>

namespace tamrel::test {

// An offline copy held in memory, for tests of the engine above it.
class InMemoryOfflineCopy : public engine::OfflineCopyStore
{
public:
    QCoro::Task<std::optional<engine::OfflineCopy>> load() override;
    // As the file store does: the copy without anything of its items, which must be loaded whole later.
    QCoro::Task<std::optional<engine::OfflineCopy>> loadKeyPart() override;
    QCoro::Task<> save(engine::OfflineCopy value) override;
    QCoro::Task<> clear() override;

    std::optional<engine::OfflineCopy> copy;
    // Takes the place of `copy` right after a key part was read: another process writing in between.
    std::optional<engine::OfflineCopy> replacementAfterKeyPart;
    int wholeLoads = 0;
    int saves = 0;
    bool failClear = false;
};

} // namespace tamrel::test
