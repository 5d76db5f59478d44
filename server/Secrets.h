#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tamrel::server {

// The salted one-way form of a secret that the server must recognise but never keep (auth hashes, PIN
// proofs, backup and e-mail codes): HKDF-SHA-256 of the secret under a random per-record salt, with the
// purpose as info so that a verifier made for one secret never stands in for another.
struct Verifier
{
    QByteArray salt; // 16 random bytes
    QByteArray hash; // 32 bytes
};

Verifier makeVerifier(QByteArrayView secret, QStringView purpose);
// Recomputes with the stored salt and compares in constant time.
bool matchesVerifier(QByteArrayView secret, const Verifier& verifier, QStringView purpose);

// SHA-256 of a bearer secret (session token, ticket): what the database keeps and looks up by.
QByteArray lookupDigest(QStringView secret);
// 32 random bytes as unpadded URL-safe Base64: 43 characters of A–Z a–z 0–9 "-" "_".
QString randomUrlSafeText();
// A decimal code of `digits` digits, uniform, from the secure source.
QString randomDigits(int digits);

inline const QString kAuthPurpose = QStringLiteral("tamrel-devserver/auth-hash");
inline const QString kPinPurpose = QStringLiteral("tamrel-devserver/pin-auth");
inline const QString kBackupCodePurpose = QStringLiteral("tamrel-devserver/backup-code");
inline const QString kEmailCodePurpose = QStringLiteral("tamrel-devserver/email-code");

} // namespace tamrel::server
