#pragma once

#include "engine/ApiResult.h"
#include "engine/EngineError.h"

#include <QString>

namespace tamrel::engine {

// The one mapping from a failed server call to an engine error: status 0 gives Network or Failed, 429
// RateLimited, the codes the interface explains pass through, anything else is Failed.
EngineError engineErrorOf(const ApiResult& failure);
// A revoked session: status 401 with the code "unauthorized" (other 401s are plain errors).
bool isUnauthorized(const ApiResult& failure);

} // namespace tamrel::engine
