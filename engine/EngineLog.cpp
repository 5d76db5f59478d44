/*
 * Turns the exception being handled into one warning line, under the given logging category or the
 * engine's own.
 */
#include "engine/EngineLog.h"

#include "crypto/CryptoError.h"

#include <exception>

namespace tamrel::engine {

Q_LOGGING_CATEGORY(lcEngine, "tamrel.engine")

void logSwallowedFailure(const QLoggingCategory& category, const QString& what)
{
    // Checked first so that a disabled category costs no rethrow and no text building.
    if (!category.isWarningEnabled())
        return;
    QString reason;
    // Rethrowing the exception in flight is the one portable way to learn its type.
    try {
        // With no exception in flight this statement ends the program through std::terminate.
        throw;
    } catch (const crypto::CryptoError& failure) {
        reason = failure.codeText() + QStringLiteral(": ") + failure.message();
    } catch (const std::exception& failure) {
        reason = QString::fromUtf8(failure.what());
    } catch (...) {
        reason = QStringLiteral("an exception of an unknown type");
    }
    qCWarning(category).noquote() << what << QStringLiteral("failed:") << reason;
}

void logSwallowedFailure(const QString& what)
{
    logSwallowedFailure(lcEngine(), what);
}

} // namespace tamrel::engine
