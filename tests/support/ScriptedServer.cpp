/*
 * Answers fetch calls from a first-in, first-out queue and logs each request. Scripting calls
 * append an answer and return the server for chaining. The fetch function shares the queue and
 * log, so answers can still be added after it was handed out.
 */
#include "tests/support/ScriptedServer.h"

namespace tamrel::test {

namespace {

QByteArray envelope(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

ScriptedServer& ScriptedServer::ok(const QJsonValue& data, std::function<void()> whileInFlight)
{
    return raw(200, envelope(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}}),
               std::move(whileInFlight));
}

ScriptedServer& ScriptedServer::fail(int status, const QString& code, QJsonObject extra,
                                     std::function<void()> whileInFlight)
{
    // Replaces a "code" already present in `extra`, so the argument wins.
    extra.insert(QStringLiteral("code"), code);
    return raw(status, envelope(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), extra}}),
               std::move(whileInFlight));
}

ScriptedServer& ScriptedServer::raw(int status, const QByteArray& body, std::function<void()> whileInFlight)
{
    m_state->answers.push_back({false, status, body, std::move(whileInFlight)});
    return *this;
}

ScriptedServer& ScriptedServer::dropConnection(std::function<void()> whileInFlight)
{
    m_state->answers.push_back({true, 0, {}, std::move(whileInFlight)});
    return *this;
}

engine::FetchFunction ScriptedServer::fetch() const
{
    return [state = m_state](engine::FetchRequest request) -> QCoro::Task<engine::FetchResponse> {
        // Logged before an answer is looked up, so failed and unexpected requests are recorded
        // too.
        state->requests.append(request);
        if (state->answers.empty()) {
            ++state->unexpected;
            co_return engine::FetchResponse::failed();
        }
        // Taken off the queue before the callback runs, so a callback that scripts answers or
        // sends another request works on the remaining queue.
        Answer answer = std::move(state->answers.front());
        state->answers.pop_front();
        if (answer.whileInFlight)
            answer.whileInFlight();
        if (answer.transportFailure)
            co_return engine::FetchResponse::failed();
        co_return engine::FetchResponse{false, answer.status, answer.body};
    };
}

QStringList ScriptedServer::paths(const QString& origin) const
{
    QStringList result;
    for (const engine::FetchRequest& request : m_state->requests)
        result.append(request.method + u' ' + request.url.mid(origin.size()));
    return result;
}

QJsonObject ScriptedServer::bodyOf(const engine::FetchRequest& request)
{
    // A missing body, or one that is not a JSON object, gives an empty object.
    return QJsonDocument::fromJson(request.body.value_or(QByteArray())).object();
}

} // namespace tamrel::test
