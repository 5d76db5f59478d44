#pragma once

#include <QString>

namespace tamrel::host {

// Why a request through the HTTP bridge got no usable answer. The engine only ever learns "network"; this
// is for the host's diagnostics and for front ends that can tell the user more.
enum class TransportFailure {
    None,
    NotAllowed,             // the URL or method is outside what the bridge may send; nothing left the client
    CertificateUntrusted,   // no trusted authority vouches for the server's certificate
    HostnameMismatch,       // the certificate names another host
    CertificateExpired,     // the certificate's validity period has ended
    CertificateNotYetValid, // the certificate's validity period has not begun (or this clock is behind)
    Tls,                    // any other TLS failure
    ConnectionRefused,
    HostNotFound,
    Dropped, // the connection closed before the whole answer arrived; the request is not sent again
    // A change (anything but GET) was sent in full and then stalled or was dropped without an answer: the
    // server may have made it.
    OutcomeUnknown,
    Stalled,  // no byte moved for the stall timeout
    TooLarge, // the answer went over the answer limit
    Redirect, // a 3xx answer; redirects are never followed
    Malformed,
    Other,
};

// Whether `failure` is about the server's certificate, which a retry on another network will not mend.
// Pure.
inline bool isCertificateFailure(TransportFailure failure)
{
    return failure == TransportFailure::CertificateUntrusted || failure == TransportFailure::HostnameMismatch ||
           failure == TransportFailure::CertificateExpired || failure == TransportFailure::CertificateNotYetValid;
}

// A short English phrase for `failure` ("hostname mismatch", "connection refused", …), for logs and
// command-line messages. Pure.
QString transportFailureText(TransportFailure failure);

} // namespace tamrel::host
