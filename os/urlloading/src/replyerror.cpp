/*
 * Maps the error that a finished QNetworkReply reports onto URLError codes. It also decides
 * whether that error means the exchange itself failed, or only that a received answer carried an
 * error status. codeFor does the mapping. urlErrorFor wraps the resulting code and adds Qt's enum
 * name as detail only when the code is unknown.
 */
#include "replyerror.h"

#include <QMetaEnum>

namespace os {

using NetworkError = QNetworkReply::NetworkError;
using Code = URLError::Code;

bool breaksExchange(NetworkError error) {
    // Qt reports an answer with status 407 as a proxy error; it is still an answer.
    if (error == NetworkError::ProxyAuthenticationRequiredError)
        return false;
    // In Qt's enum, the connection, proxy and TLS errors sort below ContentAccessDenied, where the
    // content and server-status errors begin. So TimeoutError breaks the exchange and
    // ContentNotFoundError does not. ProtocolFailure lies in the higher range but means a garbled
    // answer.
    return (error != NetworkError::NoError && error < NetworkError::ContentAccessDenied)
        || error == NetworkError::ProtocolFailure;
}

namespace {

Code codeFor(NetworkError error, bool abortedByCaller) {
    switch (error) {
    // An abort without abortedByCaller is taken to be the transfer time-out.
    case NetworkError::OperationCanceledError:
        return abortedByCaller ? Code::cancelled : Code::timedOut;
    case NetworkError::TimeoutError:
    case NetworkError::ProxyTimeoutError:
        return Code::timedOut;
    case NetworkError::ConnectionRefusedError:
    case NetworkError::ProxyConnectionRefusedError:
        return Code::cannotConnectToHost;
    case NetworkError::HostNotFoundError:
    case NetworkError::ProxyNotFoundError:
        return Code::cannotFindHost;
    case NetworkError::RemoteHostClosedError:
    case NetworkError::ProxyConnectionClosedError:
    case NetworkError::TemporaryNetworkFailureError:
    // A request sent at most once whose connection closed after it was written.
    case NetworkError::ContentReSendError:
        return Code::networkConnectionLost;
    case NetworkError::NetworkSessionFailedError:
        return Code::notConnectedToInternet;
    case NetworkError::BackgroundRequestNotAllowedError:
        return Code::dataNotAllowed;
    case NetworkError::SslHandshakeFailedError:
        return Code::secureConnectionFailed;
    case NetworkError::TooManyRedirectsError:
        return Code::httpTooManyRedirects;
    case NetworkError::ProtocolUnknownError:
    case NetworkError::InsecureRedirectError:
        return Code::unsupportedURL;
    case NetworkError::ProtocolFailure:
        return Code::cannotParseResponse;
    case NetworkError::ContentNotFoundError:
        return Code::fileDoesNotExist;
    case NetworkError::ContentAccessDenied:
        return Code::noPermissionsToReadFile;
    // Every other error falls here, including the HTTP-status ones such as
    // ServiceUnavailableError.
    default:
        return Code::unknown;
    }
}

} // namespace

URLError urlErrorFor(NetworkError error, bool abortedByCaller) {
    const Code code = codeFor(error, abortedByCaller);
    // Known codes carry no detail, so their description is only the code's sentence.
    if (code != Code::unknown)
        return URLError(code);
    // Qt's own error text names the URL; the error's name says enough.
    return URLError(code, QString::fromLatin1(QMetaEnum::fromType<NetworkError>().valueToKey(error)));
}

} // namespace os
