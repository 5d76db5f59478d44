/*
 * Plays the network's part under a fetch function. A test queues answers through chained calls,
 * hands out the function, and each request is logged before the front answer is taken. Queue, log
 * and counter sit in one shared state, so a function obtained early still sees answers queued
 * later and keeps working after this object is gone. Copies of the object share that state too.
 */
#pragma once

#include "engine/Fetch.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace tamrel::test {

// A server double for the fetch function: a queue of scripted answers, and a record of every request as
// sent. An answer may run a callback while its request is "in flight", which is how tests interleave a
// lock or sign-out with an awaited call. A request with no scripted answer fails as a dropped connection
// and is counted in `unexpected`.
class ScriptedServer
{
public:
    struct Answer
    {
        // Checked after the callback has run, and then status and body are ignored.
        bool transportFailure = false;
        int status = 200;
        QByteArray body;
        std::function<void()> whileInFlight;
    };

    // 200 {"ok":true,"data":data}
    ScriptedServer& ok(const QJsonValue& data, std::function<void()> whileInFlight = {})
    {
        return raw(200, envelope(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}}),
                   std::move(whileInFlight));
    }
    // status {"ok":false,"error":{"code":code, …extra}}
    ScriptedServer& fail(int status, const QString& code, QJsonObject extra = {},
                         std::function<void()> whileInFlight = {})
    {
        // Inserted last, so the `code` argument replaces a "code" already present in `extra`.
        extra.insert(QStringLiteral("code"), code);
        return raw(status, envelope(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), extra}}),
                   std::move(whileInFlight));
    }
    // The body goes out byte for byte, so a test can also send text that is not an envelope or not
    // JSON.
    ScriptedServer& raw(int status, const QByteArray& body, std::function<void()> whileInFlight = {})
    {
        m_state->answers.push_back({false, status, body, std::move(whileInFlight)});
        return *this;
    }
    ScriptedServer& dropConnection(std::function<void()> whileInFlight = {})
    {
        m_state->answers.push_back({true, 0, {}, std::move(whileInFlight)});
        return *this;
    }

    engine::FetchFunction fetch() const
    {
        return [state = m_state](engine::FetchRequest request) -> QCoro::Task<engine::FetchResponse> {
            state->requests.append(request);
            if (state->answers.empty()) {
                ++state->unexpected;
                co_return engine::FetchResponse::failed();
            }
            // Taken off the queue before the callback runs, so the callback may queue answers or
            // send requests itself. With two answers queued, a request sent from the first one's
            // callback gets the second.
            Answer answer = std::move(state->answers.front());
            state->answers.pop_front();
            if (answer.whileInFlight)
                answer.whileInFlight();
            if (answer.transportFailure)
                co_return engine::FetchResponse::failed();
            co_return engine::FetchResponse{false, answer.status, answer.body};
        };
    }

    const QList<engine::FetchRequest>& requests() const { return m_state->requests; }
    // Needs at least one recorded request, because constLast() must not be called on an empty
    // list.
    const engine::FetchRequest& lastRequest() const { return m_state->requests.constLast(); }
    QStringList paths(const QString& origin) const
    {
        QStringList result;
        // The origin is cut off by length and not compared, so pass exactly what the URLs begin
        // with, without a trailing slash, to get entries such as "GET /shared".
        for (const engine::FetchRequest& request : m_state->requests)
            result.append(request.method + u' ' + request.url.mid(origin.size()));
        return result;
    }
    qsizetype pendingAnswers() const { return qsizetype(m_state->answers.size()); }
    int unexpected() const { return m_state->unexpected; }
    // Leaves queued answers and the `unexpected` count as they are.
    void clearRequests() { m_state->requests.clear(); }

    static QJsonObject bodyOf(const engine::FetchRequest& request)
    {
        // A request without a body, or with one that is not a JSON object, gives an empty object.
        return QJsonDocument::fromJson(request.body.value_or(QByteArray())).object();
    }

private:
    static QByteArray envelope(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    struct State
    {
        std::deque<Answer> answers;
        QList<engine::FetchRequest> requests;
        int unexpected = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tamrel::test
