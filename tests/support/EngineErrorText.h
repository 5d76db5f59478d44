#pragma once

#include "engine/EngineError.h"
#include "engine/Outcome.h"
#include "engine/VaultData.h"

#include <QString>
#include <QTest>

#include <optional>

namespace tamrel::engine {

// Lets QCOMPARE print an engine error by its key.
inline char* toString(EngineError error)
{
    return QTest::toString(toKey(error));
}

} // namespace tamrel::engine

namespace tamrel::test {

// The key of an operation's error, or nothing; lets a table row name the error as the interface reads it.
inline std::optional<QString> errorKeyOf(const std::optional<engine::EngineError>& error)
{
    return error ? std::optional(engine::toKey(*error)) : std::nullopt;
}

// The key of a failed write or edit, or "" when it succeeded.
inline QString errorKeyOf(const engine::ItemWriteResult& result)
{
    return result.ok ? QString() : engine::toKey(result.error);
}

template <typename T> QString errorKeyOf(const engine::Outcome<T>& outcome)
{
    return outcome.ok() ? QString() : engine::toKey(outcome.error());
}

} // namespace tamrel::test
