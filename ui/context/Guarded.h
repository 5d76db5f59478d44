#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace tamrel::ui {

// Awaits `awaitable` on behalf of `context`, a widget or other object that may be destroyed while it waits:
// `QCoro::Task<T> pending = …; const std::optional<T> value = co_await guarded(this, pending);`
// gives nothing when `context` died meanwhile, whatever the task gave or threw: nobody is left to take
// either, and the caller must touch none of itself and return. While `context` lives it gives the value
// (for a task without one, `true`) or passes the task's exception on. `awaitable` is the caller's named
// task or future, taken by reference so that no temporary of class type stands in the caller's `co_await`
// (docs/coroutines.md); it must outlive the await, as a local does. Main thread only.
template <typename T> QCoro::Task<std::optional<T>> guarded(QObject* context, QCoro::Task<T>& awaitable);
QCoro::Task<bool> guarded(QObject* context, QCoro::Task<>& awaitable);
QCoro::Task<bool> guarded(QObject* context, QFuture<void>& awaitable);
// Work handed to a thread (QtConcurrent::run): it finishes on its own whether or not `context` lives.
template <typename T> QCoro::Task<std::optional<T>> guarded(QObject* context, QFuture<T>& awaitable);

namespace detail {

template <typename T, typename Awaitable>
QCoro::Task<std::optional<T>> guardedValue(QObject* context, Awaitable& awaitable)
{
    const QPointer<QObject> alive(context);
    try {
        T value = co_await awaitable;
        if (!alive)
            co_return std::nullopt;
        co_return std::optional<T>(std::move(value));
    } catch (...) {
        if (!alive)
            co_return std::nullopt;
        throw;
    }
}

template <typename Awaitable> QCoro::Task<bool> guardedDone(QObject* context, Awaitable& awaitable)
{
    const QPointer<QObject> alive(context);
    try {
        co_await awaitable;
    } catch (...) {
        if (!alive)
            co_return false;
        throw;
    }
    co_return !alive.isNull();
}

} // namespace detail

template <typename T> QCoro::Task<std::optional<T>> guarded(QObject* context, QCoro::Task<T>& awaitable)
{
    return detail::guardedValue<T>(context, awaitable);
}

inline QCoro::Task<bool> guarded(QObject* context, QCoro::Task<>& awaitable)
{
    return detail::guardedDone(context, awaitable);
}

inline QCoro::Task<bool> guarded(QObject* context, QFuture<void>& awaitable)
{
    return detail::guardedDone(context, awaitable);
}

template <typename T> QCoro::Task<std::optional<T>> guarded(QObject* context, QFuture<T>& awaitable)
{
    return detail::guardedValue<T>(context, awaitable);
}

} // namespace tamrel::ui
