#pragma once

#include "engine/ItemFields.h"

#include <QList>
#include <QString>

#include <optional>

namespace tamrel::ui {

// The login field that holds the secret one-time codes are made from. It stays out of the engine's field
// table: the view shows a code made from it, never the value, and cards and bank accounts have none.
inline constexpr engine::ItemField kOneTimeSecretField{.key = u"totpSecret", .ltr = true, .mono = true, .max = 512};

// The fields the item panes show for `kind`, in order: the field table's, with a login's one-time code secret
// after its password. Thread-safe.
QList<engine::ItemField> paneFields(engine::ItemKind kind);

// What the editor stores for a typed or pasted secret: the Base32 key alone when the code uses the usual
// algorithm, digits and period, else a bare otpauth://totp/ address with only those parameters, so that an
// address's issuer and account name never reach the vault. Blank stays blank; nothing when
// crypto::totp::parseSecret refuses the text. Pure.
std::optional<QString> storableOneTimeSecret(const QString& typed);

} // namespace tamrel::ui
