/*
 * Turns what the web-authentication session reported into the flow's result, checking in this
 * order: a callback URL wins even alongside an error, then a missing error, then a cancelled
 * login, then any other error.
 */
#include "wexfield/auth/webflowoutcome.h"

using namespace Qt::Literals::StringLiterals;

namespace wx::detail {

std::variant<QUrl, WXError> webFlowOutcome(const std::optional<QUrl>& callbackURL,
                                           const std::optional<os::ASWebAuthenticationSessionError>& error) {
    if (callbackURL)
        return *callbackURL;
    if (!error)
        return WXError::transport(u"Unknown auth error"_s);
    if (error->code == os::ASWebAuthenticationSessionError::Code::canceledLogin)
        return WXError::cancelled();
    return WXError::transport(error->description());
}

} // namespace wx::detail
