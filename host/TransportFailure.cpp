/*
 * Maps each TransportFailure value to a fixed English phrase for logs and command-line messages,
 * with one general phrase as the fallback.
 */
#include "host/TransportFailure.h"

namespace tamrel::host {

QString transportFailureText(TransportFailure failure)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a value added to the enum but not here. Until it gets a case, such a value falls out of
    // the switch and reads "connection failed", the same as Other.
    switch (failure) {
    case TransportFailure::None:
        return QStringLiteral("no failure");
    case TransportFailure::NotAllowed:
        return QStringLiteral("request not allowed");
    case TransportFailure::CertificateUntrusted:
        return QStringLiteral("certificate not trusted");
    case TransportFailure::HostnameMismatch:
        return QStringLiteral("hostname mismatch");
    case TransportFailure::CertificateExpired:
        return QStringLiteral("expired");
    case TransportFailure::CertificateNotYetValid:
        return QStringLiteral("not yet valid");
    case TransportFailure::Tls:
        return QStringLiteral("TLS failure");
    case TransportFailure::ConnectionRefused:
        return QStringLiteral("connection refused");
    case TransportFailure::HostNotFound:
        return QStringLiteral("host not found");
    case TransportFailure::Dropped:
        return QStringLiteral("connection dropped");
    case TransportFailure::OutcomeUnknown:
        return QStringLiteral("sent, but no answer came");
    case TransportFailure::Stalled:
        return QStringLiteral("timed out");
    case TransportFailure::TooLarge:
        return QStringLiteral("answer too large");
    case TransportFailure::Redirect:
        return QStringLiteral("redirect refused");
    case TransportFailure::Malformed:
        return QStringLiteral("malformed answer");
    // Breaks instead of returning, so that the phrase after the switch serves both this case and a
    // value outside the enum.
    case TransportFailure::Other:
        break;
    }
    return QStringLiteral("connection failed");
}

} // namespace tamrel::host
