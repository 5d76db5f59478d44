#pragma once

#include "crypto/Totp.h"
#include "engine/VaultEngine.h"

#include <QJsonObject>

#include <optional>

namespace tamrel::cli {

// The item field that holds a login's one-time code secret.
QString totpSecretField();
// An item as JSON in the words of the command line: its section id under "section", never "folderId".
QJsonObject withSectionWord(QJsonObject item);
// The one-time code of `item`, when it holds a usable secret.
std::optional<crypto::totp::Parameters> totpOf(const engine::ItemDetail& item);

} // namespace tamrel::cli
