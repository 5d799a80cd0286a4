#pragma once

#include "wexfield/net/httpclient.h"
#include "wexfield/net/transport.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace modeltest {

// The production transport with the time-out its owner sets, so that tests of a silent
// service need not wait the client's 60 seconds.
class TimeoutTransport : public wx::Transport {
public:
    TimeoutTransport(std::shared_ptr<wx::Transport> inner,
                     std::shared_ptr<const double> timeoutSeconds);
    QCoro::Task<Result> perform(os::URLRequest request, std::stop_token token) override;

private:
    std::shared_ptr<wx::Transport> inner_;
    std::shared_ptr<const double> timeoutSeconds_;
};

// The waits the client asked its sleeper for, in order.
using RecordedWaits = std::shared_ptr<QList<double>>;

// A client as the app builds it (shared URL session and cookie store, no credentials,
// the default retry policy) for the given service. Its requests time out after
// *timeoutSeconds (the client's own 60 seconds without it). Its sleeper records each
// wait and returns at once, so retry storms take no time.
std::shared_ptr<wx::HTTPClient> makeClient(const QUrl& baseURL,
                                           std::shared_ptr<const double> timeoutSeconds = nullptr,
                                           RecordedWaits waits = nullptr);

// A base URL on which nothing listens: every request fails as offline at once.
QUrl unreachableURL();

} // namespace modeltest
