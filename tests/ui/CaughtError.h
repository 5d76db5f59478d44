#pragma once

#include "bridge/HostCommandError.h"
#include "engine/StoreError.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace tamrel::test {

// What a task threw: nothing when it finished normally.
struct Caught
{
    QString text;                          // the host's text of a command or store failure, else what()
    std::optional<QString> storeOperation; // set only for an engine::StoreError
};

namespace detail {

template <typename T> QCoro::Task<std::optional<Caught>> caught(QCoro::Task<T> task)
{
    try {
        co_await task;
        co_return std::nullopt;
    } catch (const engine::StoreError& error) {
        Caught failure{error.text(), error.operation()};
        co_return failure;
    } catch (const bridge::HostCommandError& error) {
        Caught failure{error.text(), std::nullopt};
        co_return failure;
    } catch (const std::exception& error) {
        Caught failure{QString::fromUtf8(error.what()), std::nullopt};
        co_return failure;
    }
}

} // namespace detail

// Runs `task` to its end and gives the text of what it threw (the host's text of a failed command), or
// nothing when it finished normally. QCoro::waitFor alone would wait forever for a task that throws.
template <typename T> std::optional<QString> errorOf(QCoro::Task<T> task)
{
    const std::optional<Caught> failure = QCoro::waitFor(detail::caught(std::move(task)));
    if (!failure)
        return std::nullopt;
    return failure->text;
}

// The host command named by the engine::StoreError that `task` threw; "<finished>" when it threw nothing and
// "<other: TEXT>" for any other exception, so that a comparison shows which it was.
template <typename T> QString storeFailureOf(QCoro::Task<T> task)
{
    const std::optional<Caught> failure = QCoro::waitFor(detail::caught(std::move(task)));
    if (!failure)
        return QStringLiteral("<finished>");
    if (!failure->storeOperation)
        return QStringLiteral("<other: %1>").arg(failure->text);
    return *failure->storeOperation;
}

} // namespace tamrel::test
