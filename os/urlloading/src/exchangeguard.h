#pragma once

#include "os/urlloading/urlerror.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

#include <optional>

namespace os {

// Lets every redirect of request wait for the guard's verdict, and bounds how many.
void putRedirectsToTheGuard(QNetworkRequest& request);

// Holds one reply to the bounds of an exchange. The whole exchange has the request's
// time-out (Qt's own transfer time-out restarts with every byte, so a slow drip would
// never end); an answer larger than the cap fails before more of it is buffered; a
// header that Qt could not take in fails at once; redirects are followed only within the
// request's origin. A broken bound aborts the reply and is reported by failure().
class ExchangeGuard : public QObject {
public:
    ExchangeGuard(QNetworkReply& reply, double timeoutInterval, qint64 maximumAnswerBytes);

    const std::optional<URLError>& failure() const { return failure_; }
    // The body of the finished reply. Throws the guard's failure, also one that the
    // rest of the body brings about.
    QByteArray takeBody();

private:
    void takeIn();
    void checkHeader();
    void checkRedirect(const QUrl& target);
    void fail(URLError error);

    QNetworkReply& reply_;
    const qint64 maximumAnswerBytes_;
    const QUrl origin_;
    QTimer deadline_;
    int redirects_ = 0;
    std::optional<URLError> failure_;
    QByteArray body_;
};

} // namespace os
