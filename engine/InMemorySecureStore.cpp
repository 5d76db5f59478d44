/*
 * Keeps the session and the PIN records in plain members. Each operation first asks `failIf`,
 * which throws StoreError when the matching switch is set, so a failing call changes nothing. The
 * throw happens inside the coroutine, so the caller meets it when awaiting the task.
 */
#include "engine/InMemorySecureStore.h"

#include "engine/StoreError.h"

namespace tamrel::engine {
namespace {

void failIf(bool fail)
{
    if (fail)
        throw StoreError(QStringLiteral("the secure store is not available"));
}

} // namespace

QCoro::Task<std::optional<StoredSession>> InMemorySecureStore::loadSession()
{
    failIf(failReads);
    // A copy: returning the member itself would move it out of the store.
    co_return std::optional<StoredSession>(session);
}

QCoro::Task<> InMemorySecureStore::saveSession(StoredSession value)
{
    failIf(failWrites);
    session = std::move(value);
    co_return;
}

QCoro::Task<std::optional<crypto::PinBlob>> InMemorySecureStore::loadPin(QString deviceId)
{
    failIf(failReads);
    const auto found = pins.constFind(deviceId);
    if (found == pins.constEnd())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<> InMemorySecureStore::savePin(crypto::PinBlob blob)
{
    failIf(failWrites);
    // Replaces an earlier record of the same device id.
    pins.insert(blob.deviceId, blob);
    co_return;
}

QCoro::Task<> InMemorySecureStore::deletePin(QString deviceId)
{
    failIf(failWrites);
    // An id without a record is no error.
    pins.remove(deviceId);
    co_return;
}

QCoro::Task<> InMemorySecureStore::clear()
{
    failIf(failWrites);
    session.reset();
    pins.clear();
    co_return;
}

} // namespace tamrel::engine
