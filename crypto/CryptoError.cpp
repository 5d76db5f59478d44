/*
 * Builds the error and its texts. The message is held twice, because what() has to return a
 * pointer that stays valid as long as the error does.
 */
#include "crypto/CryptoError.h"

namespace tamrel::crypto {

CryptoError::CryptoError(Code code, const QString& message)
    : m_code(code), m_message(message), m_what(message.toStdString())
{}

QString CryptoError::codeText() const
{
    switch (m_code) {
    case Code::InvalidInput:
        return QStringLiteral("invalid-input");
    case Code::DecryptFailed:
        return QStringLiteral("decrypt-failed");
    case Code::InvalidItem:
        return QStringLiteral("invalid-item");
    case Code::KdfParams:
        return QStringLiteral("kdf-params");
    }
    // Reached only for a value outside the enum. Without a default label, compilers can warn about
    // a code that has no text.
    return {};
}

CryptoError CryptoError::kdfParams(const QString& field)
{
    return {Code::KdfParams, QStringLiteral("KDF parameter \"%1\" is out of range").arg(field)};
}

} // namespace tamrel::crypto
