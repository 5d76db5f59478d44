#pragma once

#include <QString>

#include <optional>

namespace tamrel::cli {

// The one spelling of an https server origin, so that "https://Vault.Example:443/" and "https://vault.example"
// name the same server wherever the command line compares or stores one: lower-case scheme and host (IDN
// hosts in their ASCII form), no default port, no trailing slash. Nothing for anything that is not a bare
// https origin (another scheme, a user name, a path, a query or a fragment).
std::optional<QString> normalizeServerOrigin(const QString& text);

} // namespace tamrel::cli
