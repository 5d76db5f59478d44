#pragma once

#include <QString>

namespace tamrel::host {

// Keeps this process's memory off the disk and away from other processes of the user: RLIMIT_CORE 0 (soft
// and hard, so nothing started later can raise it) and PR_SET_DUMPABLE 0 (no core file; ptrace and
// /proc/PID/mem need privilege). Call first thing in main(), before any secret exists; any thread. Returns
// an empty text, or what could not be done (also logged under "tamrel.host"); the process may go on.
QString hardenProcess();

} // namespace tamrel::host
