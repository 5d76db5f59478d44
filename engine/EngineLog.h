#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tamrel::engine {

// The engine's diagnostics: "tamrel.engine". Never given a secret.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)

// Logs the exception being handled as a warning under `category`: `what` failed, and why (the exception's
// own text, the crypto code for a CryptoError). For a failure the caller swallows into an error key; the
// text never carries a secret, as no exception of this program does. Call only inside a catch block.
void logSwallowedFailure(const QLoggingCategory& category, const QString& what);
// The same under "tamrel.engine".
void logSwallowedFailure(const QString& what);

} // namespace tamrel::engine
