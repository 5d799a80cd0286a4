/*
 * Builds HTTP clients for the model tests. Each client uses the app's URL-session transport,
 * wrapped so its time-out can be set from outside, along with the default retry policy and a
 * sleeper that only records waits. Also finds a local port where nothing listens.
 */
#include "testclient.h"

#include "wexfield/net/retrypolicy.h"
#include "wexfield/net/urlsessiontransport.h"

#include <QHostAddress>
#include <QTcpServer>

using namespace Qt::Literals::StringLiterals;

namespace modeltest {

TimeoutTransport::TimeoutTransport(std::shared_ptr<wx::Transport> inner,
                                   std::shared_ptr<const double> timeoutSeconds)
    : inner_(std::move(inner))
    , timeoutSeconds_(std::move(timeoutSeconds)) {}

QCoro::Task<wx::Transport::Result> TimeoutTransport::perform(os::URLRequest request,
                                                             std::stop_token token) {
    // The shared value is read on every request, so a change made after the client is built
    // applies to the next request. With no pointer, the request keeps its own time-out.
    if (timeoutSeconds_)
        request.timeoutInterval = *timeoutSeconds_;
    // A local copy keeps the inner transport alive in the coroutine frame while the coroutine is
    // suspended.
    const std::shared_ptr<wx::Transport> inner = inner_;
    co_return co_await inner->perform(std::move(request), std::move(token));
}

std::shared_ptr<wx::HTTPClient>
makeClient(const QUrl& baseURL, std::shared_ptr<const double> timeoutSeconds, RecordedWaits waits) {
    wx::AppIdentity identity{u"time"_s, u"dev.tallyworth.tests"_s, u"Tallyworth"_s,
                             baseURL,   u"dev.wexfield.suite"_s,   std::nullopt};
    auto transport = std::make_shared<TimeoutTransport>(
        std::make_shared<wx::URLSessionTransport>(os::URLSession::shared()),
        std::move(timeoutSeconds));
    // Ignores the stop token and never suspends, so each retry wait finishes at once.
    auto sleeper = [waits](double seconds, std::stop_token) -> QCoro::Task<void> {
        if (waits)
            waits->push_back(seconds);
        co_return;
    };
    return std::make_shared<wx::HTTPClient>(std::move(identity), std::move(transport), nullptr,
                                            wx::RetryPolicy::default_(), std::move(sleeper));
}

QUrl unreachableURL() {
    // A port that was free a moment ago and has nobody listening.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. After close(), nothing listens on it.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(u"http://127.0.0.1:%1/"_s.arg(port));
}

} // namespace modeltest
