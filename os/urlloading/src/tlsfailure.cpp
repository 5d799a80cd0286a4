/*
 * Chooses the URLError for a failed TLS handshake from the handshake errors that a QSslSocket
 * recorded. Without SSL support in Qt, or for a socket that is not a QSslSocket, the list is empty
 * and the result is secureConnectionFailed.
 */
#include "tlsfailure.h"

#include <QAbstractSocket>
#if QT_CONFIG(ssl)
#include <QSslError>
#include <QSslSocket>
#endif

#include <algorithm>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace os {

URLError secureConnectionFailure(const QAbstractSocket& socket) {
#if QT_CONFIG(ssl)
    const auto* secure = qobject_cast<const QSslSocket*>(&socket);
    const QList<QSslError> errors = secure ? secure->sslHandshakeErrors() : QList<QSslError>();
    // met is true when any recorded error is one of kinds. The checks below run in priority order,
    // so a certificate that is both expired and issued for another host reports the host mismatch.
    const auto met = [&errors](std::initializer_list<QSslError::SslError> kinds) {
        return std::any_of(errors.cbegin(), errors.cend(), [kinds](const QSslError& error) {
            return std::find(kinds.begin(), kinds.end(), error.error()) != kinds.end();
        });
    };
    using E = QSslError;
    using C = URLError::Code;
    // An untrusted issuer first: then nothing else the certificate says can be believed.
    if (met({E::UnableToGetIssuerCertificate, E::UnableToGetLocalIssuerCertificate,
             E::SelfSignedCertificate, E::SelfSignedCertificateInChain,
             E::UnableToVerifyFirstCertificate, E::CertificateUntrusted}))
        return URLError(C::serverCertificateHasUnknownRoot);
    if (met({E::HostNameMismatch}))
        return URLError(C::serverCertificateUntrusted, u"it was issued for another host"_s);
    if (met({E::CertificateExpired}))
        return URLError(C::serverCertificateHasBadDate);
    if (met({E::CertificateNotYetValid}))
        return URLError(C::serverCertificateNotYetValid);
    // Any other certificate error, such as a revoked one, is reported as untrusted with the first
    // error's own text. An empty list means the handshake failed for another reason.
    if (!errors.isEmpty())
        return URLError(C::serverCertificateUntrusted, errors.constFirst().errorString());
#else
    Q_UNUSED(socket)
#endif
    return URLError(URLError::Code::secureConnectionFailed);
}

} // namespace os
