#include "exchangeguard.h"

#include "deadline.h"

#include "os/urlloading/urlorigin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace os {

namespace {

// Far more than any honest loop of redirects needs.
constexpr int maximumRedirects = 10;
constexpr qint64 readBufferBytes = 256 * 1024;

URLError tooLarge(qint64 maximumAnswerBytes) {
    return URLError(URLError::Code::cannotParseResponse,
                    u"the answer is larger than %1 bytes"_s.arg(maximumAnswerBytes));
}

} // namespace

void putRedirectsToTheGuard(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
}

ExchangeGuard::ExchangeGuard(QNetworkReply& reply, double timeoutInterval,
                             qint64 maximumAnswerBytes)
    : reply_(reply)
    , maximumAnswerBytes_(maximumAnswerBytes)
    , origin_(reply.request().url()) {
    // Qt stops reading from the connection while this much waits unread, so the body
    // grows only as fast as it is taken in here.
    reply.setReadBufferSize(readBufferBytes);
    connect(&reply, &QNetworkReply::metaDataChanged, this, &ExchangeGuard::checkHeader);
    connect(&reply, &QNetworkReply::readyRead, this, &ExchangeGuard::takeIn);
    connect(&reply, &QNetworkReply::redirected, this, &ExchangeGuard::checkRedirect);
    connect(&reply, &QNetworkReply::finished, this, [this] {
        // Qt 6.4 ends a chain of redirects past its limit without an error, with the
        // status 100.
        if (redirects_ > 0 &&
            reply_.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 200)
            fail(URLError(URLError::Code::httpTooManyRedirects));
    });
    if (timeoutInterval > 0) {
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this,
                [this] { fail(URLError(URLError::Code::timedOut)); });
        deadline_.start(deadlineMilliseconds(timeoutInterval));
    }
}

QByteArray ExchangeGuard::takeBody() {
    takeIn();
    if (failure_)
        throw *failure_;
    return std::exchange(body_, {});
}

void ExchangeGuard::takeIn() {
    if (failure_)
        return;
    body_ += reply_.readAll();
    if (body_.size() > maximumAnswerBytes_) {
        body_.clear();
        fail(tooLarge(maximumAnswerBytes_));
    }
}

void ExchangeGuard::checkHeader() {
    // Qt reports the status of an interim answer (100) when it gives up redirecting.
    if (reply_.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 200)
        return;
    // Qt 6.4 drops every field of a header past its own limits (about 100 fields or
    // 100 KB) and would then read the body until the server closes the connection. An
    // answer without a single field is taken for such a header.
    if (reply_.rawHeaderPairs().isEmpty()) {
        fail(URLError(URLError::Code::cannotParseResponse, u"the answer's header is too large"_s));
        return;
    }
    bool announced = false;
    const qint64 length = reply_.rawHeader("Content-Length").trimmed().toLongLong(&announced);
    if (announced && length > maximumAnswerBytes_)
        fail(tooLarge(maximumAnswerBytes_));
}

void ExchangeGuard::checkRedirect(const QUrl& target) {
    ++redirects_;
    if (isSameOrigin(origin_, target))
        QMetaObject::invokeMethod(
            &reply_, [reply = &reply_] { Q_EMIT reply->redirectAllowed(); }, Qt::QueuedConnection);
    else
        fail(
            URLError(URLError::Code::badServerResponse, u"refused a redirect to another origin"_s));
}

void ExchangeGuard::fail(URLError error) {
    if (failure_)
        return;
    failure_ = std::move(error);
    deadline_.stop();
    // Queued: the waiting coroutine resumes inside abort() and ends this guard.
    QMetaObject::invokeMethod(
        &reply_, [reply = &reply_] { reply->abort(); }, Qt::QueuedConnection);
}

} // namespace os
