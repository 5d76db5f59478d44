#pragma once

#include "engine/OfflineCopyStore.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace tamrel::test {

// An offline copy held in memory, for tests of the engine above it.
class InMemoryOfflineCopy : public engine::OfflineCopyStore
{
public:
    QCoro::Task<std::optional<engine::OfflineCopy>> load() override
    {
        ++wholeLoads;
        // A copy: returning the member itself would move it out.
        co_return std::optional<engine::OfflineCopy>(copy);
    }
    // As the file store does: the copy without anything of its items, which must be loaded whole later.
    QCoro::Task<std::optional<engine::OfflineCopy>> loadKeyPart() override
    {
        std::optional<engine::OfflineCopy> part = copy;
        if (part) {
            part->items = {};
            part->uncheckedItems = {};
            part->folders = QJsonValue::Null;
            part->itemsUnread = true;
        }
        if (replacementAfterKeyPart)
            copy = std::exchange(replacementAfterKeyPart, std::nullopt);
        co_return part;
    }
    QCoro::Task<> save(engine::OfflineCopy value) override
    {
        ++saves;
        copy = std::move(value);
        co_return;
    }
    QCoro::Task<> clear() override
    {
        if (failClear)
            throw std::runtime_error("cannot delete the copy");
        copy.reset();
        co_return;
    }

    std::optional<engine::OfflineCopy> copy;
    // Takes the place of `copy` right after a key part was read: another process writing in between.
    std::optional<engine::OfflineCopy> replacementAfterKeyPart;
    int wholeLoads = 0;
    int saves = 0;
    bool failClear = false;
};

} // namespace tamrel::test
