#pragma once

#include "crypto/CryptoError.h"

#include <QString>

#include <utility>

namespace tamrel::test {

// "<code> <message>" of the CryptoError that `action` raises, or "no error"; lets a table row name the
// exact error a case must produce.
template <typename Action> QString cryptoErrorOf(Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const crypto::CryptoError& error) {
        return error.codeText() + u' ' + error.message();
    }
    return QStringLiteral("no error");
}

} // namespace tamrel::test
