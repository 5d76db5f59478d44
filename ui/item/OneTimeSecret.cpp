/*
 * Places a login's one-time code secret among the pane fields and turns typed text into the form
 * that is stored. The stored form is built from the parsed parameters, never copied from the text,
 * so anything the parser does not keep is dropped.
 */
#include "ui/item/OneTimeSecret.h"

#include "crypto/Base32.h"
#include "crypto/Totp.h"

namespace tamrel::ui {
namespace {

QString algorithmWord(crypto::totp::Algorithm algorithm)
{
    switch (algorithm) {
    case crypto::totp::Algorithm::Sha256:
        return QStringLiteral("SHA256");
    case crypto::totp::Algorithm::Sha512:
        return QStringLiteral("SHA512");
    case crypto::totp::Algorithm::Sha1:
        // Leaves the switch for the shared return below. With no default case, a compiler can warn
        // when an enumerator is added and not handled.
        break;
    }
    return QStringLiteral("SHA1");
}

} // namespace

QList<engine::ItemField> paneFields(engine::ItemKind kind)
{
    QList<engine::ItemField> fields = engine::fieldsForKind(kind);
    if (kind != engine::ItemKind::Login)
        return fields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].key == u"password") {
            fields.insert(i + 1, kOneTimeSecretField);
            // One insertion is enough, and a field list without a password key comes back
            // unchanged.
            break;
        }
    }
    return fields;
}

std::optional<QString> storableOneTimeSecret(const QString& typed)
{
    // An empty string means there is no secret to keep, while nullopt further down means the text
    // was refused; callers must tell the two apart.
    if (typed.trimmed().isEmpty())
        return QString();
    const std::optional<crypto::totp::Parameters> parameters = crypto::totp::parseSecret(typed);
    if (!parameters)
        return std::nullopt;
    const QString secret = crypto::base32Encode(parameters->secret);
    // Default-constructed parameters stand for the usual values. If one of the three differs, say
    // eight digits, the address form is used and spells out all of them.
    const crypto::totp::Parameters usual;
    if (parameters->algorithm == usual.algorithm && parameters->digits == usual.digits &&
        parameters->period == usual.period)
        return secret;
    return QStringLiteral("otpauth://totp/?secret=%1&algorithm=%2&digits=%3&period=%4")
        .arg(secret, algorithmWord(parameters->algorithm))
        .arg(parameters->digits)
        .arg(parameters->period);
}

} // namespace tamrel::ui
