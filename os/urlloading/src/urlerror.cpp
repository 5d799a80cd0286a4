/*
 * Gives each URLError code a fixed English sentence and builds the error's description from that
 * sentence plus an optional detail. The constructor also keeps the description as UTF-8 bytes in
 * what_, computed once, so later reads need no conversion.
 */
#include "os/urlloading/urlerror.h"

using namespace Qt::Literals::StringLiterals;

namespace os {

namespace {

// The switch names every code and has no default. unknown breaks out to the generic sentence, and
// so would a value outside the enum.
QString sentence(URLError::Code code) {
    using C = URLError::Code;
    switch (code) {
    case C::cancelled: return u"The request was cancelled."_s;
    case C::badURL: return u"The URL is not valid."_s;
    case C::timedOut: return u"The request timed out."_s;
    case C::unsupportedURL: return u"The URL is not supported."_s;
    case C::cannotFindHost: return u"A server with the specified hostname could not be found."_s;
    case C::cannotConnectToHost: return u"Could not connect to the server."_s;
    case C::networkConnectionLost: return u"The network connection was lost."_s;
    case C::dnsLookupFailed: return u"The host name lookup failed."_s;
    case C::httpTooManyRedirects: return u"There were too many redirects."_s;
    case C::resourceUnavailable: return u"The requested resource is unavailable."_s;
    case C::notConnectedToInternet: return u"The Internet connection appears to be offline."_s;
    case C::badServerResponse: return u"The server returned a bad response."_s;
    case C::userAuthenticationRequired: return u"The server requires authentication."_s;
    case C::zeroByteResource: return u"The server returned no data."_s;
    case C::cannotDecodeRawData: return u"The data could not be decoded."_s;
    case C::cannotParseResponse: return u"The response could not be parsed."_s;
    case C::internationalRoamingOff: return u"International roaming is off."_s;
    case C::dataNotAllowed: return u"Data use is not allowed."_s;
    case C::fileDoesNotExist: return u"The file does not exist."_s;
    case C::noPermissionsToReadFile: return u"The file could not be read."_s;
    case C::secureConnectionFailed: return u"A secure connection to the server could not be made."_s;
    case C::serverCertificateHasBadDate: return u"The server's certificate has expired."_s;
    case C::serverCertificateUntrusted: return u"The server's certificate is not trusted."_s;
    case C::serverCertificateHasUnknownRoot:
        return u"The server's certificate was issued by an authority that is not trusted."_s;
    case C::serverCertificateNotYetValid: return u"The server's certificate is not yet valid."_s;
    case C::unknown: break;
    }
    return u"An unknown error occurred."_s;
}

} // namespace

// what_ is computed from code_ and detail_ inside the initializer list. Those two must therefore
// be declared before what_, so that they are set when it is built.
URLError::URLError(Code code, QString detail)
    : code_(code), detail_(std::move(detail)), what_(localizedDescription().toUtf8()) {}

QString URLError::localizedDescription() const {
    const QString text = sentence(code_);
    // A detail goes in parentheses after the sentence. For example, serverCertificateUntrusted
    // with detail "it was issued for another host" gives "The server's certificate is not trusted.
    // (it was issued for another host)". An empty detail gives the bare sentence.
    return detail_.isEmpty() ? text : text + u" ("_s + detail_ + u')';
}

} // namespace os
