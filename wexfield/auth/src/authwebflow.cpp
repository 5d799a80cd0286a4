#include "wexfield/auth/authwebflow.h"

#include "wexfield/auth/webflowoutcome.h"

#include "wexfield/core/asyncstream.h"

#include <QGuiApplication>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace wx {

AuthWebFlow::AuthWebFlow() : AuthWebFlow(os::WebAuthenticationEnvironment::system()) {}

AuthWebFlow::AuthWebFlow(os::WebAuthenticationEnvironment environment) : environment_(std::move(environment)) {}

AuthWebFlow::~AuthWebFlow() = default;

QCoro::Task<QUrl> AuthWebFlow::start(Configuration configuration) {
    using Outcome = std::variant<QUrl, WXError>;
    auto [outcomes, continuation] = AsyncStream<Outcome>::makeStream();
    // A flow still open ends as cancelled before it is replaced.
    if (activeSession_)
        activeSession_->cancel();
    activeSession_ = std::make_unique<os::ASWebAuthenticationSession>(
        configuration.authorizeURL, configuration.callbackScheme,
        // The session holds the only producer: released unfinished, it ends the stream.
        [continuation = std::move(continuation)](std::optional<QUrl> callbackURL,
                                                 std::optional<os::ASWebAuthenticationSessionError> error) {
            continuation.yield(detail::webFlowOutcome(callbackURL, error));
            continuation.finish();
        },
        environment_);
    activeSession_->setPrefersEphemeralWebBrowserSession(configuration.prefersEphemeral);
    activeSession_->setPresentationContextProvider(this);
    if (!activeSession_->start())
        throw WXError::transport(u"Could not present auth session"_s);

    // Only the coroutine's own values are used from here on: the flow may be gone.
    auto outcome = co_await outcomes.next();
    if (!outcome)
        throw WXError::cancelled(); // the session was released before it ended
    if (auto* error = std::get_if<WXError>(&*outcome))
        throw *error;
    co_return std::get<QUrl>(std::move(*outcome));
}

os::ASPresentationAnchor AuthWebFlow::presentationAnchor(const os::ASWebAuthenticationSession&) {
    if (QWindow* keyWindow = QGuiApplication::focusWindow())
        return os::ASPresentationAnchor(keyWindow);
    return os::ASPresentationAnchor(std::make_unique<QWindow>());
}

} // namespace wx
