/*
 * Defines the log category that the host adapters write their warnings to.
 */
#include "bridge/BridgeLog.h"

namespace tamrel::bridge {

Q_LOGGING_CATEGORY(lcBridge, "tamrel.ui")

} // namespace tamrel::bridge
