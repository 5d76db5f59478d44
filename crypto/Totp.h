#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tamrel::crypto::totp {

inline constexpr qint64 kStepSeconds = 30;

enum class Algorithm { Sha1, Sha256, Sha512 };

// How one account's codes are made: what an authenticator app reads from a Base32 secret or an otpauth:// URI.
struct Parameters
{
    QByteArray secret;
    Algorithm algorithm = Algorithm::Sha1;
    int digits = 6;
    qint64 period = kStepSeconds;
};

// The RFC 6238 code (HMAC-SHA-1, 30-second steps) for the step that holds `unixSeconds`.
QString code(QByteArrayView secret, qint64 unixSeconds, int digits = 6);
// The RFC 6238 code of `parameters` for the step that holds `unixSeconds` (not negative).
QString code(const Parameters& parameters, qint64 unixSeconds);
// Seconds until the code of `unixSeconds` changes: 1 to `parameters.period`.
qint64 secondsLeft(const Parameters& parameters, qint64 unixSeconds);
// The step within one step of `unixSeconds` whose six-digit code is `code`, or nullopt; the caller refuses
// steps it has already accepted, so a code cannot be replayed.
std::optional<qint64> matchingStep(QByteArrayView secret, const QString& code, qint64 unixSeconds);
// otpauth://totp/… for authenticator apps.
QString provisioningUri(const QString& account, QByteArrayView secret);
// What a stored secret field holds: Base32 (either case, spaces and "=" padding allowed) or an
// otpauth://totp/ URI with `secret` and optional `algorithm` (SHA1, SHA256, SHA512), `digits` (6 to 8) and
// `period` (1 to 300 seconds). Any non-empty secret is taken, as authenticator apps take it; nothing for
// anything else. Pure.
std::optional<Parameters> parseSecret(const QString& text);

} // namespace tamrel::crypto::totp
