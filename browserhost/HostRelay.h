#pragma once

#include <QString>

namespace tamrel::browserhost {

// The native-messaging host's whole work: messages from the browser on `input`, each checked and relayed to
// the application's socket under `runtimeDir`, and each answer written to `output`. Returns the exit status:
// 0 at the end of the input, 1 after a message that could not be read (answered with one error frame when
// possible). Keeps nothing between messages; every buffer that held one is wiped.
int relayMessages(int input, int output, const QString& runtimeDir);

} // namespace tamrel::browserhost
