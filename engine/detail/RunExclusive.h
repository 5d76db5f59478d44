#pragma once

// The busy guard, shared by the engine's source files that define guarded operations. Private to the engine.

#include "engine/VaultEngine.h"

#include "engine/EngineLog.h"

namespace tamrel::engine {

template <typename Work> QCoro::Task<EngineResult> VaultEngine::runExclusive(Work work)
{
    co_await ready();
    if (m_busy)
        co_return makeResult(QStringLiteral("busy"));
    m_busy = true;
    std::optional<EngineResult> result;
    try {
        result = co_await work();
    } catch (...) {
        // Any unexpected failure of a guarded operation is reported as "error" below.
        logSwallowedFailure(QStringLiteral("an engine operation"));
    }
    m_busy = false;
    if (!result)
        co_return makeResult(QStringLiteral("error"));
    co_return std::move(*result);
}

} // namespace tamrel::engine
