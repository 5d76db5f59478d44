/*
 * Computes time-based one-time codes and checks typed ones against the neighbouring time steps.
 * Generating and matching share codeForStep, so they cannot drift apart; no state is kept between
 * calls.
 */
#include "server/Totp.h"

#include "server/Base32.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QtEndian>

namespace tamrel::server::totp {
namespace {

QString codeForStep(QByteArrayView secret, qint64 step, int digits)
{
    // The HMAC input is the step number as exactly eight big-endian bytes, whatever the byte order
    // of the host.
    QByteArray counter(8, '\0');
    qToBigEndian(static_cast<quint64>(step), counter.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, secret.toByteArray(), QCryptographicHash::Sha1);
    // The low four bits give an offset from 0 to 15, so the four bytes read end at index 18 at
    // most, inside the 20-byte SHA-1 result. Masking the first byte with 0x7f keeps the value
    // below 2^31.
    const int offset = static_cast<unsigned char>(mac.at(mac.size() - 1)) & 0x0f;
    const quint32 binary = (static_cast<quint32>(static_cast<unsigned char>(mac.at(offset)) & 0x7f) << 24) |
                           (static_cast<quint32>(static_cast<unsigned char>(mac.at(offset + 1))) << 16) |
                           (static_cast<quint32>(static_cast<unsigned char>(mac.at(offset + 2))) << 8) |
                           static_cast<quint32>(static_cast<unsigned char>(mac.at(offset + 3)));
    // Nine digits is the most that fits: 10^10 would overflow the 32-bit modulus.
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

std::optional<qint64> matchingStep(QByteArrayView secret, const QString& code, qint64 unixSeconds)
{
    if (code.size() != 6 || secret.isEmpty())
        return std::nullopt;
    const qint64 current = unixSeconds / kStepSeconds;
    // At second 60 the current step is 2, so the codes of steps 1, 2 and 3 match, which tolerates
    // a slow or fast clock.
    for (const qint64 step : {current - 1, current, current + 1}) {
        if (sameText(codeForStep(secret, step, 6), code))
            return step;
    }
    return std::nullopt;
}

QString provisioningUri(const QString& account, QByteArrayView secret)
{
    // Both values go into a single arg() call because the encoded account can hold text such as
    // "%40", which a second call would take for a placeholder.
    return QStringLiteral("otpauth://totp/Tamrel:%1?secret=%2&issuer=Tamrel&algorithm=SHA1&digits=6&period=30")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(account)), base32Encode(secret));
}

} // namespace tamrel::server::totp
