/*
 * Turns the host's callback interfaces into coroutines the client can await. ReplyAwaiter joins
 * the two: a lambda passes its deliver callback to the host, and the coroutine continues with the
 * value delivered. Commands go through call or callBytes, which report failure in the result;
 * request builds on call and throws instead, and the named operations choose between them by
 * whether the caller must learn of a failure. Lock events and HTTP requests take their own paths,
 * through a signal connection and a function object.
 */
#include "bridge/HostBridge.h"

#include "bridge/BridgeLog.h"
#include "bridge/HostCommandError.h"
#include "engine/ReplyAwaiter.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"

namespace tamrel::bridge {
namespace {

// The parameters are taken by value so that they live in the coroutine's frame for as long as the
// request runs.
QCoro::Task<engine::FetchResponse> fetchThrough(QPointer<host::HttpBridge> http, engine::FetchRequest request)
{
    // Tested when a request starts, not when the fetch function was made: the QPointer turns null
    // once the HTTP bridge is destroyed.
    if (!http)
        co_return engine::FetchResponse::failed();
    host::HttpBridge::Request outgoing{request.method, request.url, request.headers, request.body};
    engine::ReplyAwaiter<host::HttpBridge::Response> reply(
        [&http, &outgoing](engine::ReplyAwaiter<host::HttpBridge::Response>::Deliver deliver) {
            http->send(std::move(outgoing), std::move(deliver));
        });
    host::HttpBridge::Response response = co_await reply;
    // Only a transport failure counts as failed. A reply with an error status such as 404 goes on
    // to the engine with its status and body.
    if (response.transportFailed)
        co_return engine::FetchResponse::failed();
    engine::FetchResponse answer{false, response.status, std::move(response.body)};
    co_return answer;
}

} // namespace

HostBridge::HostBridge(host::HostCommands& commands, host::HostEvents& events, host::HttpBridge& http, QObject* parent)
    : QObject(parent), m_commands(commands), m_events(events), m_http(&http)
{}

QCoro::Task<host::CommandResult> HostBridge::call(QString name, QJsonObject arguments)
{
    // The lambda refers to the coroutine's own copies of name and arguments, which stay alive
    // while it is suspended. With reference parameters, a caller's temporary could be gone before
    // the reply comes.
    engine::ReplyAwaiter<host::CommandResult> reply(
        [this, &name, &arguments](engine::ReplyAwaiter<host::CommandResult>::Deliver deliver) {
            m_commands.invoke(name, arguments, std::move(deliver));
        });
    host::CommandResult result = co_await reply;
    co_return result;
}

QCoro::Task<host::CommandResult> HostBridge::callBytes(QString name, QByteArray payload)
{
    engine::ReplyAwaiter<host::CommandResult> reply(
        [this, &name, &payload](engine::ReplyAwaiter<host::CommandResult>::Deliver deliver) {
            m_commands.invokeBytes(name, QJsonObject(), payload, std::move(deliver));
        });
    host::CommandResult result = co_await reply;
    co_return result;
}

QCoro::Task<QJsonValue> HostBridge::request(QString name, QJsonObject arguments)
{
    // The name is copied, not moved, because the exception below reports it.
    QCoro::Task<host::CommandResult> pending = call(name, std::move(arguments));
    host::CommandResult result = co_await pending;
    if (!result.ok)
        throw HostCommandError(name, result.error);
    QJsonValue value = result.value;
    co_return value;
}

QCoro::Task<> HostBridge::copyText(QString text)
{
    QJsonObject arguments{{QStringLiteral("text"), text}};
    QCoro::Task<QJsonValue> pending = request(QStringLiteral("clipboard_copy"), std::move(arguments));
    co_await pending;
}

std::function<void()> HostBridge::onLock(std::function<void()> handler)
{
    // With this object as the context, the connection ends by itself when the bridge is destroyed.
    // The text that comes with the signal is dropped, so handlers cannot tell one reason from
    // another.
    const QMetaObject::Connection connection = connect(&m_events, &host::HostEvents::lock, this,
                                                       [handler = std::move(handler)](const QString&) { handler(); });
    // Holds nothing but the connection handle, so calling it twice, or after the bridge has gone,
    // does nothing. Discarding it does not unsubscribe the handler.
    return [connection] {
        QObject::disconnect(connection);
    };
}

QCoro::Task<> HostBridge::setTrayLabels(QString open, QString lock, QString quit)
{
    QJsonObject arguments{
        {QStringLiteral("open"), open}, {QStringLiteral("lock"), lock}, {QStringLiteral("quit"), quit}};
    // Labels are cosmetic: a tray that cannot be relabelled must not disturb the page.
    QCoro::Task<host::CommandResult> pending = call(QStringLiteral("tray_labels"), std::move(arguments));
    const host::CommandResult result = co_await pending;
    if (!result.ok)
        qCWarning(lcBridge) << "relabelling the tray failed:" << result.error;
}

QCoro::Task<std::optional<HostBridge::Update>> HostBridge::checkUpdate()
{
    const QString command = QStringLiteral("update_check");
    QCoro::Task<QJsonValue> pending = request(command);
    const QJsonValue answer = co_await pending;
    // Null is the host's way of saying there is no update, so it is sorted out before the record
    // is checked; further down it would be taken for a malformed answer.
    if (answer.isNull())
        co_return std::nullopt;
    const QJsonObject record = answer.toObject();
    const QJsonValue version = record.value(QStringLiteral("version"));
    const QJsonValue notes = record.value(QStringLiteral("notes"));
    // A version text is required, while notes may be a text, null or left out. So {"version":
    // "1.2.0"} gives an update without notes, but notes of 5 or a missing version throws.
    if (!answer.isObject() || !version.isString() || !(notes.isString() || notes.isNull() || notes.isUndefined()))
        throw HostCommandError(command, QStringLiteral("unreadable update record"));
    Update update{version.toString(), notes.isString() ? std::optional<QString>(notes.toString()) : std::nullopt};
    co_return update;
}

QCoro::Task<> HostBridge::installUpdate()
{
    QCoro::Task<QJsonValue> pending = request(QStringLiteral("update_install"));
    co_await pending;
}

engine::FetchFunction HostBridge::hostFetch() const
{
    // A plain lambda around a free coroutine: a coroutine lambda's captures would die with the function
    // object while a request is still in flight.
    return [http = m_http](engine::FetchRequest request) {
        // Each call gets its own copy of the pointer, and nothing here refers to the HostBridge,
        // so the function may outlive it.
        return fetchThrough(http, std::move(request));
    };
}

} // namespace tamrel::bridge

#include "moc_HostBridge.cpp"
