#pragma once

#include "engine/ApiResult.h"

#include <QString>

namespace tamrel::engine {

// The one mapping from a failed server call to an error key: status 0 gives "network" or "error", 429
// gives "rate_limited", the codes the interface explains pass through, anything else is "error".
QString toErrorKey(const ApiResult& failure);
// A revoked session: status 401 with the code "unauthorized" (other 401s are plain errors).
bool isUnauthorized(const ApiResult& failure);

} // namespace tamrel::engine
