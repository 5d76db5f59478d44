#pragma once

#include "engine/Fetch.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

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
    ScriptedServer& ok(const QJsonValue& data, std::function<void()> whileInFlight = {});
    // status {"ok":false,"error":{"code":code, …extra}}
    ScriptedServer& fail(int status, const QString& code, QJsonObject extra = {},
                         std::function<void()> whileInFlight = {});
    ScriptedServer& raw(int status, const QByteArray& body, std::function<void()> whileInFlight = {});
    ScriptedServer& dropConnection(std::function<void()> whileInFlight = {});

    engine::FetchFunction fetch() const;

    const QList<engine::FetchRequest>& requests() const { return m_state->requests; }
    const engine::FetchRequest& lastRequest() const { return m_state->requests.constLast(); }
    QStringList paths(const QString& origin) const;
    qsizetype pendingAnswers() const { return qsizetype(m_state->answers.size()); }
    int unexpected() const { return m_state->unexpected; }
    void clearRequests() { m_state->requests.clear(); }

    static QJsonObject bodyOf(const engine::FetchRequest& request);

private:
    struct State
    {
        std::deque<Answer> answers;
        QList<engine::FetchRequest> requests;
        int unexpected = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tamrel::test
