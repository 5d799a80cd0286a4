#pragma once

#include "os/webauth/aspresentationanchor.h"
#include "os/webauth/webauthenticationenvironment.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace os {

class ContinueInBrowserSheet;

// Why a web-authentication session ended without a callback URL.
struct ASWebAuthenticationSessionError {
    enum class Code {
        canceledLogin = 1,
        presentationContextNotProvided = 2,
        presentationContextInvalid = 3,
    };
    Code code;

    // The printed form, e.g. "ASWebAuthenticationSessionError.canceledLogin (code 1)".
    QString description() const;
};

// One browser sign-in: opens the URL in the browser, shows a sheet that says to continue
// there (with Cancel) over the presentation anchor, and ends at the first URL of the
// callback scheme that reaches the app. The completion handler runs once, on this
// object's thread, never from inside start(). Main thread only.
class ASWebAuthenticationSession : public QObject {
    Q_OBJECT
public:
    using CompletionHandler =
        std::function<void(std::optional<QUrl> callbackURL, std::optional<ASWebAuthenticationSessionError> error)>;

    ASWebAuthenticationSession(QUrl url, QString callbackURLScheme, CompletionHandler completionHandler,
                               WebAuthenticationEnvironment environment = WebAuthenticationEnvironment::system());
    // Closes the sheet; an open session ends without calling the handler.
    ~ASWebAuthenticationSession() override;

    // Passed to the browser launcher, which may not be able to honour it.
    bool prefersEphemeralWebBrowserSession() const { return prefersEphemeral_; }
    void setPrefersEphemeralWebBrowserSession(bool prefers) { prefersEphemeral_ = prefers; }

    // Not owned; must outlive start().
    void setPresentationContextProvider(ASWebAuthenticationPresentationContextProviding* provider) {
        provider_ = provider;
    }

    // False when the session cannot begin: started before, a URL that is not http(s), an
    // invalid callback scheme, no presentation context provider, no hand-off, the scheme
    // cannot be registered, or no browser could be opened.
    bool start();
    // Ends an open session with canceledLogin.
    void cancel();

    const QUrl& url() const { return url_; }
    const QString& callbackURLScheme() const { return callbackURLScheme_; }

private:
    void takeCallback(const QUrl& url);
    // Ends the session once; the handler runs on a later turn of the event loop.
    void complete(std::optional<QUrl> url, std::optional<ASWebAuthenticationSessionError> error);
    void releaseDesktop();

    QUrl url_;
    QString callbackURLScheme_;
    CompletionHandler completionHandler_;
    WebAuthenticationEnvironment environment_;
    bool prefersEphemeral_ = false;
    ASWebAuthenticationPresentationContextProviding* provider_ = nullptr;
    enum class State { idle, open, completed } state_ = State::idle;
    ASPresentationAnchor anchor_;
    std::unique_ptr<ContinueInBrowserSheet> sheet_;
    QMetaObject::Connection handoffConnection_;
};

} // namespace os
