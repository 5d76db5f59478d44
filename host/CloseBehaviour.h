#pragma once

namespace tamrel::host {

// What closing the main window does. Hiding is safe only while a notification area shows the tray icon,
// whose menu brings the window back; without one (GNOME without an extension, bare window managers) a
// hidden window could be reached again only by starting the program a second time, so it is minimised.
enum class CloseBehaviour { Hide, Minimise };

// Pure: Hide when `trayAvailable`, else Minimise.
CloseBehaviour closeBehaviour(bool trayAvailable);

// Whether the desktop has a notification area right now (it may come and go with the session's panel).
// Main thread; needs a QApplication.
bool systemTrayAvailable();

} // namespace tamrel::host
