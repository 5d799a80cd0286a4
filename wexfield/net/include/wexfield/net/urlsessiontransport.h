#pragma once

#include "wexfield/net/transport.h"

#include "os/urlloading/urlsession.h"

namespace wx {

// The production transport: loads through a URL session and maps its URL errors once,
// through WXError(urlError): offline (a time-out included), cancelled (a stop on the
// token) or transport. An answer that is not HTTP fails with transport("Non-HTTP
// response"). Other errors pass unchanged.
class URLSessionTransport : public Transport {
public:
    // session must outlive the transport's loads.
    explicit URLSessionTransport(os::URLSession& session) : session_(&session) {}

    os::URLSession& session() const { return *session_; }

    QCoro::Task<Result> perform(os::URLRequest request, std::stop_token token) override;

private:
    os::URLSession* session_;
};

} // namespace wx
