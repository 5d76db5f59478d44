#pragma once

#include "engine/OfflineCopyStore.h"

#include <optional>
#include <stdexcept>

namespace tamrel::test {

// An offline copy held in memory, for tests of the engine above it.
class InMemoryOfflineCopy : public engine::OfflineCopyStore
{
public:
    QCoro::Task<std::optional<engine::OfflineCopy>> load() override
    {
        // A copy: returning the member itself would move it out.
        co_return std::optional<engine::OfflineCopy>(copy);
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
    int saves = 0;
    bool failClear = false;
};

} // namespace tamrel::test
