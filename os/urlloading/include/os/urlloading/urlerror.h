#pragma once

#include <QString>

#include <exception>

namespace os {

// A failure of URL loading, identified by its code. The numeric values follow the
// long-established URL-loading error codes so that logs and tests read the same
// everywhere.
class URLError : public std::exception {
public:
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        httpTooManyRedirects = -1007,
        resourceUnavailable = -1008,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        userAuthenticationRequired = -1013,
        zeroByteResource = -1014,
        cannotDecodeRawData = -1015,
        cannotParseResponse = -1017,
        internationalRoamingOff = -1018,
        dataNotAllowed = -1020,
        fileDoesNotExist = -1100,
        noPermissionsToReadFile = -1102,
        secureConnectionFailed = -1200,
        serverCertificateHasBadDate = -1201,
        serverCertificateUntrusted = -1202,
        serverCertificateHasUnknownRoot = -1203,
        serverCertificateNotYetValid = -1204,
    };

    explicit URLError(Code code, QString detail = {});

    Code code() const { return code_; }
    // A sentence for people, naming what went wrong; detail from the loader is appended.
    QString localizedDescription() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    Code code_;
    QString detail_;
    QByteArray what_;
};

} // namespace os
