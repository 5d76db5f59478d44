#pragma once

#include "engine/Fetch.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace tamrel::test {

// Holds back the first request whose URL contains a given text until open() is called, so that a test can
// change the engine while that request is really suspended (a scripted answer arrives at once). Requests
// reach the wrapped fetch only when they pass the gate, so scripted answers are taken in that order.
class FetchGate
{
public:
    explicit FetchGate(QString urlPart) : m_state(std::make_shared<State>())
    {
        m_state->urlPart = std::move(urlPart);
        m_state->promise.start();
    }

    engine::FetchFunction wrap(engine::FetchFunction inner) const
    {
        return [state = m_state,
                inner = std::move(inner)](engine::FetchRequest request) -> QCoro::Task<engine::FetchResponse> {
            if (!state->caught && request.url.contains(state->urlPart)) {
                state->caught = true;
                const QFuture<void> opened = state->promise.future();
                co_await opened;
            }
            const engine::FetchResponse response = co_await inner(request);
            co_return response;
        };
    }

    bool isHolding() const { return m_state->caught && !m_state->promise.future().isFinished(); }
    void open() { m_state->promise.finish(); }

private:
    struct State
    {
        QString urlPart;
        bool caught = false;
        QPromise<void> promise;
    };
    std::shared_ptr<State> m_state;
};

} // namespace tamrel::test
