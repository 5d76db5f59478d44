#pragma once

#include <QLoggingCategory>

namespace tamrel::bridge {

// The host adapters' diagnostics. The category keeps its first name, "tamrel.ui": it is part of the
// command line's `--verbose` lines and of the logging rules users already set. Never given a secret.
Q_DECLARE_LOGGING_CATEGORY(lcBridge)

} // namespace tamrel::bridge
