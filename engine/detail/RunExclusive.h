#pragma once

// The busy guard of the engine's state-changing operations. Private to the engine.

#include "engine/VaultEngine.h"

#include "engine/EngineLog.h"

namespace tamrel::engine {

template <typename Work> QCoro::Task<EngineResult> VaultEngine::runExclusive(Work work)
{
    co_await ready();
    if (m_busy)
        co_return m_session.result(EngineError::Busy);
    m_busy = true;
    std::optional<EngineResult> result;
    try {
        result = co_await work();
    } catch (...) {
        // The last guard, kept wide: nothing a guarded operation did not foresee may leave the engine.
        logSwallowedFailure(QStringLiteral("an engine operation"));
    }
    m_busy = false;
    publish();
    if (!result)
        co_return m_session.result(EngineError::Internal);
    co_return std::move(*result);
}

} // namespace tamrel::engine
