#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <chrono>
#include <memory>

namespace wxtest {

// A server certificate with its private key.
struct ServerIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// From..until, relative to now: when a certificate is valid.
struct CertificateValidity {
    std::chrono::seconds from{-3600};
    std::chrono::seconds until{24 * 3600};
};

// A certificate authority made afresh for a test run, so that no certificate kept in the
// tree can expire under it. Keys are P-256.
class TestAuthority {
public:
    explicit TestAuthority(const QString& name = QStringLiteral("Wexfield Test Authority"));
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The authority's own (self-signed) certificate, to be trusted by a client.
    QSslCertificate certificate() const;
    // A server certificate for host (a DNS name or an IP address), signed by this
    // authority.
    ServerIdentity issue(const QString& host, CertificateValidity validity = {}) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
};

} // namespace wxtest
