/*
 * Turns the raw string fields of one entry into an ImportedEntry in three passes. The first fills
 * the standard members and sets the other fields aside, the second picks a TOTP secret from those,
 * and the third writes the rest into the notes. The notes pass has to come last: it depends on
 * whether a secret was found and on the entry's own notes being in place.
 */
#include "exchange/kdbx/KdbxEntryFields.h"

#include "crypto/Base32.h"
#include "exchange/kdbx/KdbxLimits.h"

#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace tamrel::exchange::kdbx {

namespace {

const QString kImportedFieldsLine = QStringLiteral("— imported fields —");

// Spaces and trailing padding go and letters are upper-cased before decoding, so "mzxw 6===" comes
// back as "MZXW6". The decoded bytes serve only as a test; the cleaned text is what is returned.
std::optional<QString> checkedBase32(QString text)
{
    text.remove(QLatin1Char(' '));
    while (text.endsWith(QLatin1Char('=')))
        text.chop(1);
    text = text.toUpper();
    const auto decoded = crypto::base32Decode(text);
    if (text.isEmpty() || !decoded || decoded->isEmpty())
        return std::nullopt;
    return text;
}

// A value without the otpauth scheme is tried as bare Base32. A URI without a secret parameter
// yields an empty string, which checkedBase32 turns into nullopt.
std::optional<QString> secretFromOtpUri(const QString& value)
{
    const QUrl uri(value.trimmed());
    if (uri.scheme().compare(u"otpauth", Qt::CaseInsensitive) != 0)
        return checkedBase32(value);
    return checkedBase32(QUrlQuery(uri).queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded));
}

std::optional<QString> base32Of(const QByteArray& bytes)
{
    // An empty field must not count as a secret: with rank 1 it would shut out a usable "TOTP
    // Seed" of rank 2.
    if (bytes.isEmpty())
        return std::nullopt;
    return crypto::base32Encode(bytes);
}

// The secret a TOTP field holds, in Base32; nullopt when `key` is no TOTP secret field or its value is unusable.
// A lower rank wins when an entry has several.
std::optional<QString> totpSecretIn(const QString& key, const QString& value, int& rank)
{
    if (key == u"otp") {
        rank = 0;
        return secretFromOtpUri(value);
    }
    if (key == u"TimeOtp-Secret-Base32") {
        rank = 1;
        return checkedBase32(value);
    }
    if (key == u"TimeOtp-Secret") {
        rank = 1;
        return base32Of(value.toUtf8());
    }
    if (key == u"TimeOtp-Secret-Hex") {
        rank = 1;
        const QByteArray hex = value.toLatin1().simplified().replace(' ', QByteArray());
        return base32Of(QByteArray::fromHex(hex));
    }
    if (key == u"TimeOtp-Secret-Base64") {
        rank = 1;
        // Strict decoding, so malformed text gives no secret instead of one built from the
        // characters that happen to fit.
        const auto bytes =
            QByteArray::fromBase64Encoding(value.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? base32Of(*bytes) : std::nullopt;
    }
    if (key == u"TOTP Seed") {
        rank = 2;
        return checkedBase32(value);
    }
    return std::nullopt;
}

// Has to cover each key that totpSecretIn accepts, or a secret already taken would show up again
// in the notes.
bool isTotpSecretField(const QString& key)
{
    return key == u"otp" || key.startsWith(u"TimeOtp-Secret") || key == u"TOTP Seed";
}

} // namespace

ImportedEntry importedEntryFrom(const KdbxEntryFields& fields, KdbxReadReport& report)
{
    ImportedEntry entry;
    entry.section = fields.section;
    entry.attachments = fields.attachments;
    // One above the worst rank, 2, so the first usable secret is accepted. The strict comparison
    // below lets the earlier field win between equal ranks.
    int bestRank = 3;
    QList<QPair<QString, QString>> custom;
    for (const auto& [key, value] : fields.strings) {
        if (key == u"Title")
            entry.name = value;
        else if (key == u"UserName")
            entry.username = value;
        else if (key == u"Password")
            entry.password = value;
        else if (key == u"URL")
            entry.url = value;
        else if (key == u"Notes")
            entry.notes = value;
        else
            custom.append({key, value});
    }
    for (const auto& [key, value] : custom) {
        int rank = 3;
        const auto secret = totpSecretIn(key, value, rank);
        if (secret && rank < bestRank) {
            bestRank = rank;
            entry.totpSecret = *secret;
        }
    }
    // Once a secret is found, the other copies of it are not repeated in the notes; a TOTP field that
    // gave nothing usable stays with the other fields so that nothing is lost.
    QStringList lines;
    for (const auto& [key, value] : custom) {
        if (!entry.totpSecret.isEmpty() && isTotpSecretField(key))
            continue;
        lines.append(key + QStringLiteral(": ") + value);
    }
    if (!lines.isEmpty()) {
        QString notes = entry.notes;
        if (!notes.isEmpty())
            notes += QStringLiteral("\n\n");
        notes += kImportedFieldsLine + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
        // All or nothing: past the limit the entry keeps its own notes unchanged and gets none of
        // the extra lines.
        if (notes.size() > kMaxImportedNotes) {
            report.entriesWithFieldsLeftOut.append(entry.name);
        } else {
            entry.notes = notes;
            report.customFieldsMovedToNotes += static_cast<int>(lines.size());
        }
    }
    return entry;
}

} // namespace tamrel::exchange::kdbx
