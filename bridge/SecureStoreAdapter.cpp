/*
 * Stores the engine's session and PIN records as JSON texts in two entries of the host's store.
 * The public methods convert between records and text with the engine's helpers and leave the host
 * traffic to read, write and remove, which share storeCommand. A missing or unparsable record
 * loads as nothing, whereas an exception from storeCommand passes through to the caller.
 */
#include "bridge/SecureStoreAdapter.h"

#include "bridge/StoreCommand.h"
#include "engine/StoredRecords.h"

namespace tamrel::bridge {
namespace {

// Separate entries let the session be dropped while the PIN record stays, and the other way round.
const QString kSession = QStringLiteral("session");
const QString kPin = QStringLiteral("pin");

} // namespace

SecureStoreAdapter::SecureStoreAdapter(HostBridge& bridge) : m_bridge(bridge) {}

QCoro::Task<std::optional<QString>> SecureStoreAdapter::read(QString key)
{
    QJsonObject arguments{{QStringLiteral("key"), key}};
    QCoro::Task<QJsonValue> pending = storeCommand(m_bridge, QStringLiteral("store_get"), std::move(arguments));
    const QJsonValue answer = co_await pending;
    // An empty text is still a text and goes on to the parser; only another type of answer counts
    // as absent.
    if (!answer.isString())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<> SecureStoreAdapter::write(QString key, QString value)
{
    QJsonObject arguments{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
    QCoro::Task<QJsonValue> pending = storeCommand(m_bridge, QStringLiteral("store_set"), std::move(arguments));
    co_await pending;
}

QCoro::Task<> SecureStoreAdapter::remove(QString key)
{
    QJsonObject arguments{{QStringLiteral("key"), key}};
    QCoro::Task<QJsonValue> pending = storeCommand(m_bridge, QStringLiteral("store_delete"), std::move(arguments));
    co_await pending;
}

QCoro::Task<std::optional<engine::StoredSession>> SecureStoreAdapter::loadSession()
{
    QCoro::Task<std::optional<QString>> pending = read(kSession);
    const std::optional<QString> text = co_await pending;
    if (!text)
        co_return std::nullopt;
    co_return engine::parseStoredSession(*text);
}

QCoro::Task<> SecureStoreAdapter::saveSession(engine::StoredSession session)
{
    QCoro::Task<> pending = write(kSession, QString::fromUtf8(engine::storedSessionJson(session)));
    co_await pending;
}

QCoro::Task<std::optional<crypto::PinBlob>> SecureStoreAdapter::loadPin(QString deviceId)
{
    QCoro::Task<std::optional<QString>> pending = read(kPin);
    const std::optional<QString> text = co_await pending;
    if (!text)
        co_return std::nullopt;
    std::optional<crypto::PinBlob> blob = engine::parsePinRecord(*text);
    // Exact comparison: the record belongs to the device id as the session holds it.
    if (!blob || blob->deviceId != deviceId)
        co_return std::nullopt;
    co_return blob;
}

QCoro::Task<> SecureStoreAdapter::savePin(crypto::PinBlob blob)
{
    QCoro::Task<> pending = write(kPin, QString::fromUtf8(engine::pinRecordJson(blob)));
    co_await pending;
}

QCoro::Task<> SecureStoreAdapter::deletePin(QString deviceId)
{
    QCoro::Task<std::optional<QString>> pending = read(kPin);
    const std::optional<QString> text = co_await pending;
    // A missing entry and an unparsable one both leave this empty, so both reach the removal
    // below. If the read itself throws, nothing is removed.
    const std::optional<crypto::PinBlob> blob = text ? engine::parsePinRecord(*text) : std::nullopt;
    // Another device's record stays; an unreadable one can never serve anyone and goes.
    if (blob && blob->deviceId != deviceId)
        co_return;
    QCoro::Task<> removal = remove(kPin);
    co_await removal;
}

QCoro::Task<> SecureStoreAdapter::clear()
{
    // Strictly one after the other: the PIN removal starts only once the session removal has
    // succeeded, and an exception from the first leaves the PIN entry untouched.
    QCoro::Task<> session = remove(kSession);
    co_await session;
    QCoro::Task<> pin = remove(kPin);
    co_await pin;
}

QCoro::Task<> SecureStoreAdapter::clearSession()
{
    // The PIN record stays, unlike with clear.
    QCoro::Task<> pending = remove(kSession);
    co_await pending;
}

} // namespace tamrel::bridge
