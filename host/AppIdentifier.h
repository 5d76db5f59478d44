#pragma once

namespace tamrel::host {

// The application's reverse-domain name (AppConfig::identifier), as plain C++ for the programs that link
// no Qt: the command-line front finds the agent's folder by it.
inline constexpr char kAppIdentifier[] = "com.tamrel.desktop";

} // namespace tamrel::host
