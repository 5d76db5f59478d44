#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tamrel::crypto {

// The one error that cryptographic operations raise. Engine flows catch it and turn it into their own
// result keys; the English message is a diagnostic and is never shown to users.
class CryptoError : public std::exception
{
public:
    enum class Code { InvalidInput, DecryptFailed, InvalidItem, KdfParams };

    CryptoError(Code code, const QString& message);

    Code code() const noexcept { return m_code; }
    // "invalid-input", "decrypt-failed", "invalid-item" or "kdf-params".
    QString codeText() const;
    QString message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

    static CryptoError invalidInput(const QString& message) { return {Code::InvalidInput, message}; }
    static CryptoError decryptFailed(const QString& message) { return {Code::DecryptFailed, message}; }
    static CryptoError invalidItem(const QString& message) { return {Code::InvalidItem, message}; }
    // `KDF parameter "memoryKib" is out of range`, naming the field.
    static CryptoError kdfParams(const QString& field);

private:
    Code m_code;
    QString m_message;
    std::string m_what;
};

} // namespace tamrel::crypto
