/*
 * Defines the logging category that the interface's qCWarning calls write to.
 */
#include "ui/bridge/UiLog.h"

namespace tamrel::ui {

Q_LOGGING_CATEGORY(lcUi, "tamrel.ui")

} // namespace tamrel::ui
