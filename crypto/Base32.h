#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tamrel::crypto {

// RFC 4648 Base32, the form authenticator apps take TOTP secrets in.
QString base32Encode(QByteArrayView bytes);
// Accepts either letter case, spaces and trailing "=" padding; nullopt for anything else.
std::optional<QByteArray> base32Decode(const QString& text);

} // namespace tamrel::crypto
