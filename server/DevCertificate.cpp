/*
 * Makes a local certificate authority and issues the server's TLS certificate from it, with
 * OpenSSL for the cryptography and PEM files for storage. createCertificateAuthority has to have
 * run for a directory before loadOrIssueServerIdentity can use it. The latter returns the stored
 * certificate and key while they still pass usable, and otherwise issues and stores a new pair.
 * Failures along the way go through require or fail and leave as CertificateError, while the smart
 * pointers free the OpenSSL objects.
 */
#include "server/DevCertificate.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace tamrel::server {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

constexpr long kDaySeconds = 24 * 60 * 60;

[[noreturn]] void fail(const QString& what)
{
    throw CertificateError(what.toStdString());
}

void require(bool ok, const char* what)
{
    if (!ok)
        fail(QString::fromLatin1(what));
}

// A file that cannot be opened gives empty bytes, which later parse to a null pointer. A missing
// file and a broken one therefore take the same path in the callers.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes, bool secret)
{
    QFile file(path);
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions permissions =
        secret ? owner : owner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The mode is set both at creation and on the open file, because open does not change the mode
    // of an existing one. Both happen before the write, so a key does not reach a file that others
    // may read.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, permissions) || !file.setPermissions(permissions) ||
        file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write ") + path);
}

BioPtr memoryBio(const QByteArray& bytes)
{
    // The BIO reads straight from the array without copying it, so the bytes must outlive the BIO.
    return BioPtr(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())), &BIO_free);
}

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    // The pointer leads into memory that the BIO owns; the QByteArray built from it is a deep copy
    // and stays valid after the BIO is freed.
    const long size = BIO_ctrl(bio, BIO_CTRL_INFO, 0, static_cast<void*>(&data));
    return QByteArray(data, size);
}

CertPtr parseCertificate(const QByteArray& pem)
{
    const BioPtr bio = memoryBio(pem);
    return CertPtr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
}

KeyPtr parseKey(const QByteArray& pem)
{
    const BioPtr bio = memoryBio(pem);
    return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
}

QByteArray certificatePem(X509* certificate)
{
    const BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    require(PEM_write_bio_X509(bio.get(), certificate) == 1, "cannot encode the certificate");
    return bioBytes(bio.get());
}

QByteArray keyPem(EVP_PKEY* key)
{
    const BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher and no passphrase are passed, so the PEM holds the key unencrypted. It must be
    // written with the secret flag of writeFile, as both callers do.
    require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "cannot encode the key");
    return bioBytes(bio.get());
}

KeyPtr newP256Key()
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    // The chain stops at the first failing step. The group has to be chosen between init and
    // generate, since the name EC alone does not fix a curve.
    require(context && EVP_PKEY_keygen_init(context.get()) == 1 &&
                EVP_PKEY_CTX_set_group_name(context.get(), "P-256") == 1 && EVP_PKEY_generate(context.get(), &key) == 1,
            "cannot generate a P-256 key");
    return KeyPtr(key, &EVP_PKEY_free);
}

void setName(X509_NAME* name, const char* commonName)
{
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName),
                                       -1, -1, 0) == 1,
            "cannot set the certificate name");
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    // The context tells the extension builder whose keys to use: hash reads the subject's public
    // key and keyid reads the issuer. The certificate's public key must therefore be set before
    // this is called, which newCertificate does.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "cannot build a certificate extension");
    const int added = X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one is freed in either case, and before require can
    // throw.
    X509_EXTENSION_free(extension);
    require(added == 1, "cannot add a certificate extension");
}

// A certificate with a random positive serial, valid from an hour ago for `days`.
CertPtr newCertificate(EVP_PKEY* subjectKey, const char* commonName, long days)
{
    CertPtr certificate(X509_new(), &X509_free);
    // X.509 versions count from zero, so 2 means version 3, the one that allows extensions.
    require(certificate && X509_set_version(certificate.get(), 2) == 1, "cannot create a certificate");
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "no random serial");
    // Clearing the top bit keeps the 128-bit number from needing a leading zero byte in its signed
    // encoding: a first byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(serial, sizeof serial, nullptr), &BN_free);
    require(number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate.get())) != nullptr,
            "cannot set the serial");
    // Starting 3600 seconds in the past tolerates a client whose clock runs a little behind.
    require(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr &&
                X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * kDaySeconds) != nullptr,
            "cannot set the validity");
    setName(X509_get_subject_name(certificate.get()), commonName);
    require(X509_set_pubkey(certificate.get(), subjectKey) == 1, "cannot set the public key");
    return certificate;
}

// True when `pem` is a certificate that this CA signed, that `keyPem` belongs to, and that stays valid for
// another 30 days.
bool usable(const QByteArray& pem, const QByteArray& privateKeyPem, X509* ca)
{
    const CertPtr certificate = parseCertificate(pem);
    const KeyPtr key = parseKey(privateKeyPem);
    if (!certificate || !key)
        return false;
    // The signature check fails once the CA has been replaced, and the key check fails when the
    // two files come from different runs. Both lead to a new certificate.
    if (X509_verify(certificate.get(), X509_get0_pubkey(ca)) != 1 ||
        X509_check_private_key(certificate.get(), key.get()) != 1)
        return false;
    // A certificate issued for 365 days is thus replaced from about day 335 on, at the next load.
    // X509_cmp_time returns 0 on an error, which also counts as not usable.
    std::time_t horizon = std::time(nullptr) + 30 * kDaySeconds;
    return X509_cmp_time(X509_get0_notAfter(certificate.get()), &horizon) > 0;
}

} // namespace

QString defaultCaDirectory()
{
    const QString fromEnvironment = qEnvironmentVariable("TAMREL_DEV_CA_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tamrel-dev-ca"));
}

void createCertificateAuthority(const QString& directory)
{
    require(QDir().mkpath(directory), "cannot create the CA directory");
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const KeyPtr key = newP256Key();
    CertPtr certificate = newCertificate(key.get(), "Tamrel development CA", 3650);
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    // Issuer and subject are the same name, which together with signing by its own key makes this
    // a self-signed root.
    require(X509_set_issuer_name(certificate.get(), subject) == 1, "cannot set the issuer");
    addExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
    // The signature covers the names, key, dates and extensions, so it must come after all of them
    // are set.
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "cannot sign the CA certificate");
    writeFile(QDir(directory).filePath(QStringLiteral("ca.key")), keyPem(key.get()), true);
    writeFile(QDir(directory).filePath(QStringLiteral("ca.pem")), certificatePem(certificate.get()), false);
}

TlsIdentity loadOrIssueServerIdentity(const QString& dataDir, const QString& caDirectory)
{
    const QDir caDir(caDirectory);
    const CertPtr ca = parseCertificate(readFile(caDir.filePath(QStringLiteral("ca.pem"))));
    const KeyPtr caKey = parseKey(readFile(caDir.filePath(QStringLiteral("ca.key"))));
    // Without both halves of the CA nothing can be checked or signed, so this stops before the
    // data directory is touched.
    if (!ca || !caKey)
        fail(QStringLiteral("no development CA in ") + caDirectory + QStringLiteral(": run scripts/setup"));

    const QDir tlsDir(QDir(dataDir).filePath(QStringLiteral("tls")));
    require(QDir().mkpath(tlsDir.path()), "cannot create the TLS directory");
    const QString certificatePath = tlsDir.filePath(QStringLiteral("server.pem"));
    const QString keyPath = tlsDir.filePath(QStringLiteral("server.key"));
    TlsIdentity identity{readFile(certificatePath), readFile(keyPath)};
    // Names and extensions are not compared here, so a change to those set below takes effect only
    // when the next certificate is issued.
    if (usable(identity.certificatePem, identity.privateKeyPem, ca.get()))
        return identity;

    const KeyPtr key = newP256Key();
    CertPtr certificate = newCertificate(key.get(), "127.0.0.1", 365);
    require(X509_set_issuer_name(certificate.get(), X509_get_subject_name(ca.get())) == 1, "cannot set the issuer");
    addExtension(certificate.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyAgreement");
    addExtension(certificate.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    // Clients match the host they connect to against this list, so each name or address they use
    // for the server has to be in it.
    addExtension(certificate.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    addExtension(certificate.get(), ca.get(), NID_subject_key_identifier, "hash");
    // The keyid form copies the CA's subject key identifier, so it is added only when the CA
    // certificate has one.
    if (X509_get_ext_by_NID(ca.get(), NID_subject_key_identifier, -1) >= 0)
        addExtension(certificate.get(), ca.get(), NID_authority_key_identifier, "keyid");
    require(X509_sign(certificate.get(), caKey.get(), EVP_sha256()) > 0, "cannot sign the server certificate");

    identity = {certificatePem(certificate.get()), keyPem(key.get())};
    // If writing stops between the two files, the new key no longer matches the old certificate,
    // and the next load notices this in usable and issues a fresh pair.
    writeFile(keyPath, identity.privateKeyPem, true);
    writeFile(certificatePath, identity.certificatePem, false);
    return identity;
}

} // namespace tamrel::server
