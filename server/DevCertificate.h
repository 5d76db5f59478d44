#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace tamrel::server {

class CertificateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The server's TLS identity in PEM.
struct TlsIdentity
{
    QByteArray certificatePem;
    QByteArray privateKeyPem; // EC P-256
};

// $TAMREL_DEV_CA_DIR, else ${XDG_DATA_HOME:-~/.local/share}/tamrel-dev-ca: where scripts/setup keeps the
// development CA (ca.pem, ca.key), outside the repository so that no key is ever committed.
QString defaultCaDirectory();

// Creates a CA (ca.pem, ca.key, key 0600) in `directory`, as scripts/setup does; for tests that must not
// depend on the user's CA. Throws CertificateError.
void createCertificateAuthority(const QString& directory);

// The certificate for 127.0.0.1, ::1 and localhost kept in `dataDir`/tls, issued anew by the CA in
// `caDirectory` when it is missing, unreadable, issued by another CA, or within 30 days of expiry.
// Throws CertificateError, naming scripts/setup when the CA is missing.
TlsIdentity loadOrIssueServerIdentity(const QString& dataDir, const QString& caDirectory);

} // namespace tamrel::server
