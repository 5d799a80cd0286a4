/*
 * Builds a throwaway certificate authority with OpenSSL. The constructor makes a P-256 key and a
 * self-signed CA certificate. issue makes a fresh key and a leaf certificate for one host, signed
 * by that CA. Raw OpenSSL objects are held by unique_ptr with custom deleters. Any failing OpenSSL
 * step throws through check. Results reach Qt as PEM written into a memory BIO.
 */
#include "testauthority.h"

#include <QHostAddress>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace wxtest {

namespace {

// Deleters that let unique_ptr release OpenSSL objects with their matching free functions.
struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeCertificate {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, FreeKey>;
using CertificatePointer = std::unique_ptr<X509, FreeCertificate>;

// Turns a failed OpenSSL step into an exception that names the step.
void check(bool done, const char* what) {
    if (!done)
        throw std::runtime_error(std::string("test authority: ") + what);
}

KeyPointer newKey() {
    KeyPointer key(EVP_EC_gen("P-256"));
    check(key != nullptr, "no key");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const QByteArray& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context links issuer and subject certificates, so extensions that refer to either can be
    // built.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
    check(extension != nullptr, "bad extension");
    // X509_add_ext stores a copy, so the local extension is freed right after.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for subject's key, named commonName; issued by issuer (itself when null).
CertificatePointer newCertificate(EVP_PKEY* subject, const QByteArray& commonName, X509* issuer,
                                  EVP_PKEY* issuerKey, CertificateValidity validity, long serial) {
    CertificatePointer certificate(X509_new());
    X509* const c = certificate.get();
    // Version value 2 means X.509 v3, which the extensions added below require.
    check(c && X509_set_version(c, 2) && ASN1_INTEGER_set(X509_get_serialNumber(c), serial),
          "no certificate");
    // Both bounds are offsets in seconds from now. The default runs from one hour ago to one day
    // ahead; {-48h, -24h} gives a certificate that has already expired.
    check(X509_gmtime_adj(X509_getm_notBefore(c), long(validity.from.count())) &&
              X509_gmtime_adj(X509_getm_notAfter(c), long(validity.until.count())),
          "bad validity");
    check(X509_set_pubkey(c, subject), "bad key");
    X509_NAME* name = X509_get_subject_name(c);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.constData()),
                                     -1, -1, 0),
          "bad name");
    // With no issuer, the certificate names itself as issuer, which makes it self-signed.
    check(X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name), "bad issuer");
    X509* const signer = issuer ? issuer : c;
    if (!issuer) {
        addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        const bool address = !QHostAddress(QString::fromLatin1(commonName)).isNull();
        addExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(c, signer, NID_ext_key_usage, "serverAuth");
        addExtension(c, signer, NID_subject_alt_name, (address ? "IP:" : "DNS:") + commonName);
    }
    // Signed with issuerKey, which for the self-signed CA is the subject's own key.
    check(X509_sign(c, issuerKey, EVP_sha256()) > 0, "not signed");
    return certificate;
}

template <class Write> QByteArray pem(Write write) {
    std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
    check(bio && write(bio.get()), "no PEM");
    char* data = nullptr;
    // The bytes are copied into the QByteArray before the BIO and its buffer are freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

QSslCertificate toQt(X509* certificate) {
    return QSslCertificate(
        pem([certificate](BIO* bio) { return PEM_write_bio_X509(bio, certificate); }));
}

} // namespace

struct TestAuthority::Keys {
    KeyPointer key = newKey();
    CertificatePointer certificate;
    // Mutable so the const issue can give each certificate a new serial. The CA takes 1, and the
    // first issued certificate gets 3.
    mutable long serial = 1;
};

TestAuthority::TestAuthority(const QString& name)
    : keys_(std::make_unique<Keys>()) {
    keys_->certificate = newCertificate(keys_->key.get(), name.toUtf8(), nullptr, keys_->key.get(),
                                        CertificateValidity{}, keys_->serial++);
}

// Defined here, where Keys is complete, because unique_ptr needs the full type to delete it.
TestAuthority::~TestAuthority() = default;

QSslCertificate TestAuthority::certificate() const {
    return toQt(keys_->certificate.get());
}

ServerIdentity TestAuthority::issue(const QString& host, CertificateValidity validity) const {
    const KeyPointer key = newKey();
    const CertificatePointer certificate =
        newCertificate(key.get(), host.toLatin1(), keys_->certificate.get(), keys_->key.get(),
                       validity, ++keys_->serial);
    // The private key is written without encryption, so QSslKey reads it with no passphrase.
    const QByteArray keyPem = pem([&key](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    // The OpenSSL key is freed on return; the QSslKey is parsed separately from the PEM bytes.
    return {toQt(certificate.get()), QSslKey(keyPem, QSsl::Ec)};
}

} // namespace wxtest
