#include "os/urlloading/urlsession.h"

#include "os/urlloading/httpurlresponse.h"
#include "atmostonce.h"
#include "exchangeguard.h"
#include "replyerror.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>

namespace os {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, DeleteLater>;

// A field name is an HTTP token; a value holds no line break or NUL, which would end the
// field and let the rest pass for another one.
bool isValidField(const QString& name, const QString& value) {
    static const QString tokenSymbols = QStringLiteral("!#$%&'*+-.^_`|~");
    const auto inToken = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || tokenSymbols.contains(c);
    };
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), inToken)
        && !value.contains(u'\r') && !value.contains(u'\n') && !value.contains(QChar(u'\0'));
}

QNetworkRequest networkRequest(const URLRequest& request) {
    if (!request.url.isValid() || request.url.scheme().isEmpty())
        throw URLError(URLError::Code::badURL);
    QNetworkRequest result(request.url);
    for (const auto& [name, value] : request.allHTTPHeaderFields.fields()) {
        if (!isValidField(name, value))
            throw URLError(URLError::Code::badURL, QStringLiteral("invalid header field"));
        result.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    putRedirectsToTheGuard(result);
    return result;
}

QNetworkReply* start(QNetworkAccessManager& manager, const QNetworkRequest& networkRequest,
                     const URLRequest& request) {
    if (isSentAtMostOnce(request))
        return startAtMostOnce(manager, networkRequest, request);
    const QByteArray verb = request.httpMethod.toLatin1();
    if (request.httpBody)
        return manager.sendCustomRequest(networkRequest, verb, *request.httpBody);
    // Methods that carry content announce an empty one ("Content-Length: 0").
    if (verb == "POST" || verb == "PUT" || verb == "PATCH")
        return manager.sendCustomRequest(networkRequest, verb, QByteArray());
    if (verb == "GET")
        return manager.get(networkRequest);
    return manager.sendCustomRequest(networkRequest, verb);
}

HTTPHeaderFields headerFields(const QNetworkReply& reply) {
    HTTPHeaderFields fields;
    for (const auto& [name, value] : reply.rawHeaderPairs())
        fields.set(QString::fromLatin1(name), QString::fromLatin1(value));
    return fields;
}

} // namespace

URLSession::URLSession(HTTPCookieStorage& cookieStorage, QObject* parent)
    : QObject(parent), cookieStorage_(cookieStorage), manager_(new QNetworkAccessManager(this)) {
    QObject* const owner = cookieStorage.parent();
    manager_->setCookieJar(&cookieStorage);
    // The manager adopts the jar; the storage stays with its owner.
    cookieStorage.setParent(owner);
}

URLSession::~URLSession() = default;

URLSession& URLSession::shared() {
    static URLSession* const instance =
        new URLSession(HTTPCookieStorage::shared(), QCoreApplication::instance());
    return *instance;
}

QCoro::Task<URLSession::DataResult> URLSession::data(URLRequest request, std::stop_token token) {
    if (token.stop_requested())
        throw URLError(URLError::Code::cancelled);
    const QNetworkRequest outgoing = networkRequest(request);
    // The first request of a run carries what the last run kept.
    co_await cookieStorage_.keptCookiesReady();
    if (token.stop_requested())
        throw URLError(URLError::Code::cancelled);
    ReplyPointer reply(start(*manager_, outgoing, request));
    ExchangeGuard guard(*reply, request.timeoutInterval, maximumAnswerBytes);

    // Read on this thread only: set by the queued abort, read once the reply finished.
    auto abortedByCaller = std::make_shared<bool>(false);
    {
        QNetworkReply* const target = reply.get();
        // The callback may run on any thread; the abort runs on the reply's. The reply
        // outlives this callback, and a posted call dies with its target.
        std::stop_callback abortOnStop(token, [target, abortedByCaller] {
            QMetaObject::invokeMethod(
                target,
                [target, abortedByCaller] {
                    *abortedByCaller = true;
                    target->abort();
                },
                Qt::QueuedConnection);
        });
        co_await reply.get();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (guard.failure() && !*abortedByCaller)
        throw *guard.failure();
    if (error != QNetworkReply::NoError && (!status.isValid() || breaksExchange(error)))
        throw urlErrorFor(error, *abortedByCaller);

    DataResult result{guard.takeBody(), nullptr};
    if (status.isValid())
        result.response = std::make_shared<HTTPURLResponse>(reply->url(), status.toLongLong(),
                                                            headerFields(*reply));
    else
        result.response = std::make_shared<URLResponse>(reply->url());
    co_return result;
}

} // namespace os
