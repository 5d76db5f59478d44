/*
 * Sorts failed server answers by HTTP status first and by their code after that, and recognises
 * the one answer that means the session is gone.
 */
#include "engine/ErrorKeys.h"

#include <algorithm>
#include <iterator>

namespace tamrel::engine {

EngineError engineErrorOf(const ApiResult& failure)
{
    if (failure.status == 0)
        return failure.code == QStringLiteral("network") ? EngineError::Network : EngineError::Failed;
    // Tested before the code, so a 429 gives RateLimited even when its code names an error from
    // the list below.
    if (failure.status == 429)
        return EngineError::RateLimited;
    static constexpr EngineError kPassedThrough[] = {
        EngineError::InvalidCredentials, EngineError::EmailUnverified,     EngineError::AccountSuspended,
        EngineError::DeviceLimit,        EngineError::InvalidSecondFactor, EngineError::TicketExpired,
        EngineError::WrongPassword,      EngineError::PlanFeature,         EngineError::InvalidPin,
        EngineError::PinLocked,          EngineError::VaultSetupRequired};
    // Parsing alone is not enough: a code that names an engine error outside the list ends as
    // Failed.
    const std::optional<EngineError> named = parseEngineError(failure.code);
    if (named && std::find(std::begin(kPassedThrough), std::end(kPassedThrough), *named) != std::end(kPassedThrough))
        return *named;
    return EngineError::Failed;
}

bool isUnauthorized(const ApiResult& failure)
{
    return !failure.ok && failure.status == 401 && failure.code == QStringLiteral("unauthorized");
}

} // namespace tamrel::engine
