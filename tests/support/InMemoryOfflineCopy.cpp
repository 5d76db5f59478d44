/*
 * Keeps one optional copy in memory and serves it whole or without its items, counting whole loads
 * and saves for tests to check.
 */
#include "tests/support/InMemoryOfflineCopy.h"

#include "engine/StoreError.h"

#include <utility>

namespace tamrel::test {

QCoro::Task<std::optional<engine::OfflineCopy>> InMemoryOfflineCopy::load()
{
    ++wholeLoads;
    // A copy: returning the member itself would move it out.
    co_return std::optional<engine::OfflineCopy>(copy);
}

QCoro::Task<std::optional<engine::OfflineCopy>> InMemoryOfflineCopy::loadKeyPart()
{
    std::optional<engine::OfflineCopy> part = copy;
    if (part) {
        // Only the returned value is stripped; the stored copy keeps its items for load().
        part->items = {};
        part->uncheckedItems = {};
        part->folders = QJsonValue::Null;
        part->itemsUnread = true;
    }
    // Swapped after `part` was taken, so this call still returns the old copy, and only once per
    // replacement.
    if (replacementAfterKeyPart)
        copy = std::exchange(replacementAfterKeyPart, std::nullopt);
    co_return part;
}

QCoro::Task<> InMemoryOfflineCopy::save(engine::OfflineCopy value)
{
    ++saves;
    copy = std::move(value);
    co_return;
}

QCoro::Task<> InMemoryOfflineCopy::clear()
{
    if (failClear)
        throw engine::StoreError(QStringLiteral("cannot delete the copy"));
    copy.reset();
    co_return;
}

} // namespace tamrel::test
