/*
 * Computes and checks time-based one-time codes, and reads or writes the secrets behind them. Both
 * `code` overloads and `matchingStep` turn a time into a step number and pass it to `codeForStep`,
 * which does the HMAC and truncation. `parseSecret` produces the Parameters that the general
 * overload and `secondsLeft` divide by, so its range checks protect their arithmetic.
 * `matchingStep` and `provisioningUri` are tied to the defaults: SHA-1, six digits and 30 seconds.
 */
#include "crypto/Totp.h"

#include "crypto/Base32.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>

namespace tamrel::crypto::totp {
namespace {

QCryptographicHash::Algorithm hashOf(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Sha256:
        return QCryptographicHash::Sha256;
    case Algorithm::Sha512:
        return QCryptographicHash::Sha512;
    case Algorithm::Sha1:
        break;
    }
    return QCryptographicHash::Sha1;
}

// The step is hashed as an 8-byte big-endian counter. The result is zero-padded to `digits`
// characters, so 42 becomes "000042" for six digits; it must be kept as text or the leading zeros
// are lost.
QString codeForStep(QByteArrayView secret, qint64 step, int digits, Algorithm algorithm = Algorithm::Sha1)
{
    QByteArray counter(8, '\0');
    qToBigEndian(static_cast<quint64>(step), counter.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, secret.toByteArray(), hashOf(algorithm));
    // The low four bits of the last byte pick an offset from 0 to 15. The four bytes read from
    // there end at index 18 at most, inside even the 20-byte SHA-1 result.
    const int offset = static_cast<unsigned char>(mac.at(mac.size() - 1)) & 0x0f;
    // Masking the top bit leaves a 31-bit number, so signed and unsigned implementations agree on
    // the remainder. The casts to unsigned char stop bytes above 0x7f from being sign-extended.
    const quint32 binary = (static_cast<quint32>(static_cast<unsigned char>(mac.at(offset)) & 0x7f) << 24) |
                           (static_cast<quint32>(static_cast<unsigned char>(mac.at(offset + 1))) << 16) |
                           (static_cast<quint32>(static_cast<unsigned char>(mac.at(offset + 2))) << 8) |
                           static_cast<quint32>(static_cast<unsigned char>(mac.at(offset + 3)));
    // The modulus fits 32 bits up to nine digits; ten would overflow it.
    quint32 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    return QStringLiteral("%1").arg(binary % modulus, digits, 10, QLatin1Char('0'));
}

// Compares every character whatever the first difference, so the time taken reveals nothing.
bool sameText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    return difference == 0;
}

} // namespace

QString code(QByteArrayView secret, qint64 unixSeconds, int digits)
{
    return codeForStep(secret, unixSeconds / kStepSeconds, digits);
}

QString code(const Parameters& parameters, qint64 unixSeconds)
{
    return codeForStep(parameters.secret, unixSeconds / parameters.period, parameters.digits, parameters.algorithm);
}

// With a period of 30, time 59 gives 30 - 29 = 1 and time 60 gives 30, so the result is never 0.
qint64 secondsLeft(const Parameters& parameters, qint64 unixSeconds)
{
    return parameters.period - unixSeconds % parameters.period;
}

std::optional<qint64> matchingStep(QByteArrayView secret, const QString& code, qint64 unixSeconds)
{
    if (code.size() != 6 || secret.isEmpty())
        return std::nullopt;
    const qint64 current = unixSeconds / kStepSeconds;
    // The neighbouring steps tolerate clock drift and typing delay: at 95 seconds the current step
    // is 3, and steps 2, 3 and 4 are tried. The earliest match is returned.
    for (const qint64 step : {current - 1, current, current + 1}) {
        if (sameText(codeForStep(secret, step, 6), code))
            return step;
    }
    return std::nullopt;
}

QString provisioningUri(const QString& account, QByteArrayView secret)
{
    // Both values go through one `arg` call, which substitutes them in a single pass. Chained
    // calls could take a percent escape in the encoded account, such as "%20", for a placeholder.
    return QStringLiteral("otpauth://totp/Tamrel:%1?secret=%2&issuer=Tamrel&algorithm=SHA1&digits=6&period=30")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(account)), base32Encode(secret));
}

std::optional<Parameters> parseSecret(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1String("otpauth:"), Qt::CaseInsensitive)) {
        std::optional<QByteArray> secret = base32Decode(trimmed);
        if (!secret || secret->isEmpty())
            return std::nullopt;
        return Parameters{std::move(*secret)};
    }
    const QUrl uri(trimmed, QUrl::StrictMode);
    // In an otpauth URI the host names the kind of code, so counter-based "hotp" entries are
    // refused here.
    if (!uri.isValid() || uri.scheme().compare(QLatin1String("otpauth"), Qt::CaseInsensitive) != 0 ||
        uri.host().compare(QLatin1String("totp"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QUrlQuery query(uri);
    std::optional<QByteArray> secret = base32Decode(query.queryItemValue(QStringLiteral("secret")));
    if (!secret || secret->isEmpty())
        return std::nullopt;
    Parameters parameters{std::move(*secret)};
    const QString algorithm = query.queryItemValue(QStringLiteral("algorithm")).toUpper();
    if (algorithm == QLatin1String("SHA256"))
        parameters.algorithm = Algorithm::Sha256;
    else if (algorithm == QLatin1String("SHA512"))
        parameters.algorithm = Algorithm::Sha512;
    else if (!algorithm.isEmpty() && algorithm != QLatin1String("SHA1"))
        return std::nullopt;
    // A value the apps would not accept is refused rather than guessed at: a wrong code locks people out.
    if (query.hasQueryItem(QStringLiteral("digits"))) {
        // An absent `digits` keeps the default of 6, but a present and empty one fails the
        // conversion and refuses the whole URI.
        bool ok = false;
        parameters.digits = query.queryItemValue(QStringLiteral("digits")).toInt(&ok);
        if (!ok || parameters.digits < 6 || parameters.digits > 8)
            return std::nullopt;
    }
    if (query.hasQueryItem(QStringLiteral("period"))) {
        bool ok = false;
        parameters.period = query.queryItemValue(QStringLiteral("period")).toLongLong(&ok);
        // The lower bound keeps `code` and `secondsLeft` from dividing by zero.
        if (!ok || parameters.period < 1 || parameters.period > 300)
            return std::nullopt;
    }
    return parameters;
}

} // namespace tamrel::crypto::totp
