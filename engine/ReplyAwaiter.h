#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace tamrel::engine {

// Awaits one answer delivered through a callback or a Qt signal. `start` is called once when the coroutine
// suspends and is handed the delivery function; the first delivery wins, later ones are ignored.
//
// A delivery made before `start` returns lets the coroutine go on at once. A later one resumes it on a
// later turn of the awaiting thread's event loop, never inside the delivery itself: the rest of the coroutine
// may destroy whatever delivered (a keychain job, a network reply, the engine), and such objects often touch
// themselves after they emit. Deliver on the awaiting thread. Name it before awaiting:
// `ReplyAwaiter<T> reply(start); T value = co_await reply;`.
template <typename T> class ReplyAwaiter
{
public:
    using Deliver = std::function<void(T)>;
    using Start = std::function<void(Deliver)>;

    explicit ReplyAwaiter(Start start) : m_start(std::move(start)), m_state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> waiter)
    {
        // The queued resumption goes through this object: should the coroutine's frame go away first, the
        // pending call goes with it instead of resuming a destroyed frame.
        m_resumer = std::make_shared<QObject>();
        m_state->waiter = waiter;
        m_state->resumer = m_resumer.get();
        m_start([state = m_state](T value) {
            if (state->value)
                return;
            state->value.emplace(std::move(value));
            if (state->suspended && state->resumer)
                QMetaObject::invokeMethod(
                    state->resumer.data(), [waiter = state->waiter] { waiter.resume(); }, Qt::QueuedConnection);
        });
        if (m_state->value)
            return false;
        m_state->suspended = true;
        return true;
    }

    T await_resume() { return std::move(*m_state->value); }

private:
    struct State
    {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
        QPointer<QObject> resumer;
        bool suspended = false;
    };

    Start m_start;
    std::shared_ptr<State> m_state;
    std::shared_ptr<QObject> m_resumer; // shared: GCC 12 awaits a copy of a named awaiter
};

// The start of a ReplyAwaiter<bool> that waits for the next emission of `signal` by `sender`:
// `ReplyAwaiter<bool> emitted(whenEmitted(sender, &Sender::signal)); co_await emitted;`. The coroutine
// resumes on a later turn of the event loop; a sender destroyed before it emits never resumes it.
template <typename Sender, typename Signal> ReplyAwaiter<bool>::Start whenEmitted(Sender* sender, Signal signal)
{
    return [sender, signal](ReplyAwaiter<bool>::Deliver deliver) {
        QObject::connect(
            sender, signal, sender, [deliver = std::move(deliver)] { deliver(true); }, Qt::SingleShotConnection);
    };
}

} // namespace tamrel::engine
