#pragma once

#include "wexfield/auth/pkce.h"

#include "os/webauth/aspresentationanchor.h"
#include "os/webauth/aswebauthenticationsession.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace wx {

// The browser part of an OAuth 2.0 authorization-code sign-in with PKCE: builds the
// authorization URL and runs the web-authentication session that returns the callback
// URL. Reading the code from it and exchanging it for a Session are the caller's.
// Main thread only; one flow at a time per object.
class AuthWebFlow final : public os::ASWebAuthenticationPresentationContextProviding {
public:
    struct Configuration {
        // Opened in the browser.
        QUrl authorizeURL;
        // The first URL of this scheme that reaches the app ends the flow.
        QString callbackScheme;
        // A private browser session; the system browser cannot honour it.
        bool prefersEphemeral = false;
    };

    AuthWebFlow();
    // A flow over another desktop (tests script the browser and the hand-off).
    explicit AuthWebFlow(os::WebAuthenticationEnvironment environment);
    ~AuthWebFlow() override;

    // The callback URL, as received. Fails with WXError::cancelled when the user
    // cancels (or a later start() replaces this flow), and WXError::transport otherwise:
    // "Could not present auth session" when the session cannot start.
    QCoro::Task<QUrl> start(Configuration configuration);

    // base with its query replaced by response_type, client_id, redirect_uri, scope
    // (space-separated), state, code_challenge and code_challenge_method, in this order;
    // none when base is not a valid URL.
    static std::optional<QUrl> authorizationURL(const QUrl& base, const QString& clientID,
                                                const QString& redirectURI, const QList<QString>& scopes,
                                                const QString& state, const PKCE& pkce);

    // The application's key window, or else a new window made for the occasion.
    os::ASPresentationAnchor presentationAnchor(const os::ASWebAuthenticationSession& session) override;

private:
    os::WebAuthenticationEnvironment environment_;
    // The session of the latest start(), kept after it ends.
    std::unique_ptr<os::ASWebAuthenticationSession> activeSession_;
};

} // namespace wx
