/*
 * Answers the engine's hello requests by handing each one to a host command, the record store or
 * the server client. Every public method is a coroutine that holds the started task in a local,
 * awaits it and gives back the outcome. The key methods turn a failed host command into a logged
 * warning and a plain false or nothing, so their callers see no error text. The record and server
 * methods add no handling of their own: results and exceptions arrive as the helper produced them.
 */
#include "bridge/DesktopHelloProvider.h"

#include "bridge/BridgeLog.h"
#include "bridge/HostBridge.h"

#include <QJsonArray>

namespace tamrel::bridge {

DesktopHelloProvider::DesktopHelloProvider(HostBridge& bridge, QString origin)
    : m_bridge(bridge), m_blobs(bridge), m_api(std::move(origin), bridge.hostFetch())
{}

QCoro::Task<bool> DesktopHelloProvider::askTrue(QString command)
{
    // The command name is passed as a copy, since the warning below still needs it after the call
    // has finished.
    QCoro::Task<host::CommandResult> pending = m_bridge.call(command);
    const host::CommandResult result = co_await pending;
    if (!result.ok)
        qCWarning(lcBridge) << "the host command" << command << "failed:" << result.error;
    // Anything but a clear yes (a failure, another type) means hello cannot be used.
    co_return result.ok&& result.value.isBool() && result.value.toBool();
}

QCoro::Task<bool> DesktopHelloProvider::available()
{
    QCoro::Task<bool> pending = askTrue(QStringLiteral("hello_available"));
    const bool answer = co_await pending;
    co_return answer;
}

// A host failure and an answer of false look the same to the caller; only the failure leaves a
// line in the log.
QCoro::Task<bool> DesktopHelloProvider::createKey()
{
    QCoro::Task<bool> pending = askTrue(QStringLiteral("hello_create"));
    const bool answer = co_await pending;
    co_return answer;
}

QCoro::Task<std::optional<crypto::SecretBytes>> DesktopHelloProvider::sign(QByteArray challenge)
{
    // JSON has no byte type, so the challenge travels as an array of numbers. The cast to unsigned
    // keeps each one within 0 to 255: where char is signed, the byte 0xFF would otherwise be sent
    // as -1.
    QJsonArray bytes;
    for (const char byte : std::as_const(challenge))
        bytes.append(static_cast<unsigned char>(byte));
    QJsonObject arguments{{QStringLiteral("challenge"), bytes}};
    QCoro::Task<host::CommandResult> pending = m_bridge.call(QStringLiteral("hello_sign"), std::move(arguments));
    const host::CommandResult result = co_await pending;
    if (!result.ok) {
        qCWarning(lcBridge) << "signing with the platform key failed:" << result.error;
        co_return std::nullopt;
    }
    if (!result.value.isArray())
        co_return std::nullopt;

    const QJsonArray answer = result.value.toArray();
    // Sized once for the whole answer and filled in place, so the buffer is not reallocated on the
    // way and the wipe below reaches every byte written so far.
    QByteArray signature(answer.size(), '\0');
    for (qsizetype index = 0; index < answer.size(); ++index) {
        const double value = answer.at(index).toDouble(-1);
        // One bad element rejects the whole answer: 256 and -1 fail the range test, 12.5 differs
        // from its integer part 12, and a text is not a number. The range is tested before the
        // cast because converting a double that does not fit into an int is undefined.
        if (!answer.at(index).isDouble() || value < 0 || value > 255 || value != static_cast<int>(value)) {
            crypto::wipeBytes(signature);
            co_return std::nullopt;
        }
        signature[index] = static_cast<char>(static_cast<int>(value));
    }
    co_return crypto::SecretBytes::takeFrom(signature);
}

QCoro::Task<std::optional<crypto::HelloBlob>> DesktopHelloProvider::loadBlob(QString deviceId)
{
    QCoro::Task<std::optional<crypto::HelloBlob>> pending = m_blobs.loadBlob(std::move(deviceId));
    std::optional<crypto::HelloBlob> blob = co_await pending;
    co_return blob;
}

QCoro::Task<> DesktopHelloProvider::saveBlob(crypto::HelloBlob blob)
{
    QCoro::Task<> pending = m_blobs.saveBlob(std::move(blob));
    co_await pending;
}

QCoro::Task<> DesktopHelloProvider::deleteBlob()
{
    QCoro::Task<> pending = m_blobs.deleteBlob();
    co_await pending;
}

QCoro::Task<engine::ApiResult> DesktopHelloProvider::setup(QString token, QString authHash)
{
    QCoro::Task<engine::ApiResult> pending = m_api.helloSetup(std::move(token), std::move(authHash));
    engine::ApiResult result = co_await pending;
    co_return result;
}

QCoro::Task<engine::ApiResult> DesktopHelloProvider::unlock(QString token)
{
    QCoro::Task<engine::ApiResult> pending = m_api.helloUnlock(std::move(token));
    engine::ApiResult result = co_await pending;
    co_return result;
}

QCoro::Task<engine::ApiResult> DesktopHelloProvider::disable(QString token)
{
    QCoro::Task<engine::ApiResult> pending = m_api.helloDisable(std::move(token));
    engine::ApiResult result = co_await pending;
    co_return result;
}

} // namespace tamrel::bridge
