#pragma once

#include "ui/bridge/HostCommandError.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace tamrel::test {

namespace detail {

template <typename T> QCoro::Task<std::optional<QString>> caught(QCoro::Task<T> task)
{
    try {
        co_await task;
        co_return std::nullopt;
    } catch (const ui::HostCommandError& error) {
        QString text = error.text();
        co_return text;
    } catch (const std::exception& error) {
        QString text = QString::fromUtf8(error.what());
        co_return text;
    }
}

} // namespace detail

// Runs `task` to its end and gives the text of what it threw (a HostCommandError's host text), or nothing
// when it finished normally. QCoro::waitFor alone would wait forever for a task that throws.
template <typename T> std::optional<QString> errorOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(detail::caught(std::move(task)));
}

} // namespace tamrel::test
