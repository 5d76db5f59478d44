#pragma once

#include <QByteArray>
#include <QString>

namespace tamrel::host {

// Checks minisign signatures (Ed25519) of release downloads against one public key. Both signature forms
// are accepted: "ED" signs the BLAKE2b-512 hash of the file, the legacy "Ed" signs the file itself. As the
// minisign tool does, the trusted comment must carry a valid signature too. Immutable after construction,
// so one instance may be used from any thread.
class MinisignVerifier
{
public:
    // `publicKeyText` is the key as minisign writes it (the two-line text), that text Base64-encoded as one
    // line, or the key line alone. isValid() tells whether it could be read.
    explicit MinisignVerifier(const QString& publicKeyText);

    bool isValid() const { return m_keyId.size() == 8; }
    // Eight bytes; empty when the key is invalid.
    QByteArray keyId() const { return m_keyId; }

    // True when `signatureText` (the .minisig text, or that text Base64-encoded as one line) is a signature
    // of `data` by this key. On false, `error` (when given) receives the reason as a display text.
    bool verify(const QByteArray& data, const QString& signatureText, QString* error = nullptr) const;

    // Texts of the failures, for callers that match them.
    static QString invalidKeyText();
    static QString mismatchText();

private:
    QByteArray m_keyId;
    QByteArray m_publicKey; // 32 bytes of Ed25519 public key
};

} // namespace tamrel::host
