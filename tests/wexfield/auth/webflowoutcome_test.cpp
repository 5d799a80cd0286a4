/*
 * Checks how webFlowOutcome reduces an optional callback URL and an optional session error to
 * either a URL or a WXError. A URL wins even when an error is also present. A canceledLogin error
 * becomes WXError::cancelled(). Any other code becomes a transport error whose text names the case
 * and its numeric code. Having neither gives a generic transport error.
 */
#include "wexfield/auth/webflowoutcome.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Code = os::ASWebAuthenticationSessionError::Code;
using wx::WXError;

TEST(WebFlowOutcome, ACallbackURLWinsElseTheErrorDecides) {
    const QUrl callback(u"x-app://cb?code=1"_s);
    struct Case {
        std::optional<QUrl> url;
        std::optional<os::ASWebAuthenticationSessionError> error;
        std::variant<QUrl, WXError> expected;
    };
    // The second case pairs a URL with an error to show that the error is ignored whenever a URL
    // exists.
    const Case cases[] = {
        {callback, std::nullopt, callback},
        {callback, os::ASWebAuthenticationSessionError{Code::presentationContextInvalid}, callback},
        {std::nullopt, os::ASWebAuthenticationSessionError{Code::canceledLogin}, WXError::cancelled()},
        {std::nullopt, os::ASWebAuthenticationSessionError{Code::presentationContextNotProvided},
         WXError::transport(u"ASWebAuthenticationSessionError.presentationContextNotProvided (code 2)"_s)},
        {std::nullopt, std::nullopt, WXError::transport(u"Unknown auth error"_s)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wx::detail::webFlowOutcome(c.url, c.error), c.expected);
}
