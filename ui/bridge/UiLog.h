#pragma once

#include <QLoggingCategory>

namespace tamrel::ui {

// The interface's diagnostics: "tamrel.ui". Never given a secret.
Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace tamrel::ui
