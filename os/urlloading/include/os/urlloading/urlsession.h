#pragma once

#include "os/urlloading/httpcookiestorage.h"
#include "os/urlloading/urlrequest.h"
#include "os/urlloading/urlresponse.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <set>
#include <stop_token>

class QNetworkAccessManager;

namespace os {

class ConnectionPool;
class HTTPExchange;

// Loads URL requests (http and https over bounded HTTP/1.1 exchanges of its own),
// sending and taking cookies through its cookie storage. A session lives on the thread that made it (the main thread for the
// shared one) and is used from that thread only.
class URLSession : public QObject {
public:
    struct DataResult {
        QByteArray data;
        // An HTTPURLResponse for every answer of an HTTP server.
        std::shared_ptr<const URLResponse> response;
    };

    // The largest answer body taken in; a larger one fails as URLError
    // cannotParseResponse before the rest is read.
    static constexpr qint64 maximumAnswerBytes = 4 * 1024 * 1024;

    explicit URLSession(HTTPCookieStorage& cookieStorage, QObject* parent = nullptr);
    ~URLSession() override;

    // The session over HTTPCookieStorage::shared(). Made on first use; call it on the main
    // thread.
    static URLSession& shared();

    HTTPCookieStorage& httpCookieStorage() const { return cookieStorage_; }

    // Loads request and returns the body and the response; it is sent once the cookie
    // storage has its kept cookies (HTTPCookieStorage::keptCookiesReady). Every final HTTP status
    // is an answer (101, a switch of protocols that no request asks for, is refused as
    // URLError cannotParseResponse); a load that breaks throws URLError. A stop on token aborts the load with
    // URLError cancelled; an exchange that takes longer than the request's
    // timeoutInterval fails with URLError timedOut. Redirects are followed within the
    // request's origin only: one to another origin fails with URLError
    // badServerResponse, and an answer over maximumAnswerBytes or with a header too
    // large to take in fails with URLError cannotParseResponse.
    QCoro::Task<DataResult> data(URLRequest request, std::stop_token token = {});

private:
    // http and https, on this thread's own bounded HTTP/1.1 exchanges.
    QCoro::Task<DataResult> exchange(URLRequest request, std::stop_token token);
    // Any other scheme, through Qt's network access.
    QCoro::Task<DataResult> load(URLRequest request, std::stop_token token);

    HTTPCookieStorage& cookieStorage_;
    QNetworkAccessManager* manager_;
    ConnectionPool* connections_;
    // Exchanges under way, ended as cancelled when the session goes.
    std::set<HTTPExchange*> exchanges_;
};

} // namespace os
