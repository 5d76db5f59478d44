#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace tamrel::ui::detail {

// Awaits one answer delivered through a callback, on the thread of the awaiting coroutine. The callback may
// come before the start function returns (then the coroutine does not suspend at all) or later from the
// event loop; a second call is ignored. Name it before awaiting: `ReplyAwaiter<T> reply(start);`.
template <typename T> class ReplyAwaiter
{
public:
    using Deliver = std::function<void(T)>;
    using Start = std::function<void(Deliver)>;

    explicit ReplyAwaiter(Start start) : m_start(std::move(start)), m_state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> waiter)
    {
        m_state->waiter = waiter;
        m_start([state = m_state](T value) {
            if (state->value)
                return;
            state->value.emplace(std::move(value));
            if (state->suspended)
                state->waiter.resume();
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
        bool suspended = false;
    };

    Start m_start;
    std::shared_ptr<State> m_state;
};

} // namespace tamrel::ui::detail
