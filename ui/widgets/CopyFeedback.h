#pragma once

#include "ui/i18n/Dictionary.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::ui {

// Copies `value` through the host's clipboard command and gives whether it worked; never throws. The caller
// must keep itself alive across the await (a QPointer check after it). Main thread only.
QCoro::Task<bool> copyToClipboard(bridge::HostBridge& bridge, QString value);

// The status text after a copy: `copied` when it worked, else the `copy_failed` error text.
QString copyFeedback(const Dictionary& texts, bool copied);

} // namespace tamrel::ui
