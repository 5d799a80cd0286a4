#include "os/urlloading/urlsession.h"

#include "os/urlloading/httpurlresponse.h"
#include "atmostonce.h"
#include "connectionpool.h"
#include "exchangeguard.h"
#include "httpexchange.h"
#include "httptoken.h"
#include "nextemission.h"
#include "replyerror.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>


using namespace Qt::Literals::StringLiterals;

namespace os {

namespace {

bool isHTTP(const QUrl& url) {
    return url.scheme() == u"http" || url.scheme() == u"https";
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, DeleteLater>;

// A field name is an HTTP token; a value holds no line break or NUL, which would end the
// field and let the rest pass for another one.
bool isValidField(const QString& name, const QString& value) {
    // Latin-1 turns what it cannot hold into "?", which is no token character.
    return isHTTPToken(name.toLatin1()) && !value.contains(u'\r') && !value.contains(u'\n')
        && !value.contains(QChar(u'\0'));
}

void checkSendable(const URLRequest& request) {
    if (!request.url.isValid() || request.url.scheme().isEmpty())
        throw URLError(URLError::Code::badURL);
    for (const auto& [name, value] : request.allHTTPHeaderFields.fields())
        if (!isValidField(name, value))
            throw URLError(URLError::Code::badURL, QStringLiteral("invalid header field"));
    if (isHTTP(request.url) && request.url.host().isEmpty())
        throw URLError(URLError::Code::badURL);
}

QNetworkRequest networkRequest(const URLRequest& request) {
    QNetworkRequest result(request.url);
    for (const auto& [name, value] : request.allHTTPHeaderFields.fields())
        result.setRawHeader(name.toUtf8(), value.toUtf8());
    putRedirectsToTheGuard(result);
    return result;
}

HTTPHeaderFields headerFields(const QNetworkReply& reply) {
    HTTPHeaderFields fields;
    for (const auto& [name, value] : reply.rawHeaderPairs())
        fields.set(QString::fromLatin1(name), QString::fromLatin1(value));
    return fields;
}

// Fields that came more than once are joined: Set-Cookie lines by a line break, others
// by ", ".
HTTPHeaderFields headerFields(const AnswerReader::Fields& received) {
    HTTPHeaderFields fields;
    for (const auto& [name, value] : received) {
        const QString field = QString::fromLatin1(name);
        const QString text = QString::fromLatin1(value);
        const std::optional<QString> earlier = fields.value(field);
        const QString separator = field.compare(u"Set-Cookie", Qt::CaseInsensitive) == 0 ? u"\n"_s : u", "_s;
        fields.set(field, earlier ? *earlier + separator + text : text);
    }
    return fields;
}

} // namespace

URLSession::URLSession(HTTPCookieStorage& cookieStorage, QObject* parent)
    : QObject(parent)
    , cookieStorage_(cookieStorage)
    , manager_(new QNetworkAccessManager(this))
    , connections_(new ConnectionPool(this)) {
    QObject* const owner = cookieStorage.parent();
    manager_->setCookieJar(&cookieStorage);
    // The manager adopts the jar; the storage stays with its owner.
    cookieStorage.setParent(owner);
}

URLSession::~URLSession() {
    for (HTTPExchange* exchange : exchanges_)
        exchange->cancel();
}

URLSession& URLSession::shared() {
    static URLSession* const instance =
        new URLSession(HTTPCookieStorage::shared(), QCoreApplication::instance());
    return *instance;
}

QCoro::Task<URLSession::DataResult> URLSession::data(URLRequest request, std::stop_token token) {
    if (token.stop_requested())
        throw URLError(URLError::Code::cancelled);
    checkSendable(request);
    // The first request of a run carries what the last run kept.
    co_await cookieStorage_.keptCookiesReady();
    if (token.stop_requested())
        throw URLError(URLError::Code::cancelled);
    if (isHTTP(request.url))
        co_return co_await exchange(std::move(request), std::move(token));
    co_return co_await load(std::move(request), std::move(token));
}

QCoro::Task<URLSession::DataResult> URLSession::exchange(URLRequest request, std::stop_token token) {
    const bool atMostOnce = isSentAtMostOnce(request);
    HTTPExchange exchange(*connections_, cookieStorage_, std::move(request), atMostOnce, maximumAnswerBytes);
    const QPointer<URLSession> self(this);
    exchanges_.insert(&exchange);
    const auto unregister = qScopeGuard([&] {
        if (self)
            exchanges_.erase(&exchange);
    });
    {
        // The callback may run on any thread; the cancel runs on the exchange's. A posted
        // call dies with its target.
        std::stop_callback cancelOnStop(token, [target = &exchange] {
            QMetaObject::invokeMethod(target, [target] { target->cancel(); }, Qt::QueuedConnection);
        });
        exchange.start();
        if (!exchange.hasEnded())
            co_await NextEmission{&exchange, &HTTPExchange::ended};
    }
    HTTPExchange::Answer answer = exchange.takeAnswer();
    co_return DataResult{std::move(answer.body),
                         std::make_shared<HTTPURLResponse>(answer.url, answer.status, headerFields(answer.fields))};
}

QCoro::Task<URLSession::DataResult> URLSession::load(URLRequest request, std::stop_token token) {
    // Other schemes are only read.
    ReplyPointer reply(manager_->get(networkRequest(request)));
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
