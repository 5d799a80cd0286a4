/*
 * Loads a request through the URL session and returns its body with the HTTP response; URL errors
 * become WXError, and a response that is not HTTP is a transport error.
 */
#include "wexfield/net/urlsessiontransport.h"

#include "wexfield/core/wxerror.h"

#include "os/urlloading/urlerror.h"

using namespace Qt::Literals::StringLiterals;

namespace wx {

QCoro::Task<Transport::Result> URLSessionTransport::perform(os::URLRequest request, std::stop_token token) {
    os::URLSession::DataResult loaded;
    try {
        loaded = co_await session_->data(std::move(request), std::move(token));
    } catch (const os::URLError& error) {
        throw WXError(error);
    }
    const auto http = std::dynamic_pointer_cast<const os::HTTPURLResponse>(loaded.response);
    if (!http)
        throw WXError::transport(u"Non-HTTP response"_s);
    co_return Result{std::move(loaded.data), *http};
}

} // namespace wx
