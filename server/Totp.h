#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tamrel::server::totp {

inline constexpr qint64 kStepSeconds = 30;

// The RFC 6238 code (HMAC-SHA-1, 30-second steps) for the step that holds `unixSeconds`.
QString code(QByteArrayView secret, qint64 unixSeconds, int digits = 6);
// The step within one step of `unixSeconds` whose six-digit code is `code`, or nullopt; the caller refuses
// steps it has already accepted, so a code cannot be replayed.
std::optional<qint64> matchingStep(QByteArrayView secret, const QString& code, qint64 unixSeconds);
// otpauth://totp/… for authenticator apps.
QString provisioningUri(const QString& account, QByteArrayView secret);

} // namespace tamrel::server::totp
