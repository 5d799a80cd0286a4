/*
 * Carries one browser sign-in from start() to a single completion. start() checks its inputs,
 * listens on the hand-off, registers the callback scheme, takes an anchor from the provider, shows
 * the sheet and opens the browser. A callback URL of the scheme, the sheet's Cancel, or cancel()
 * then ends the session through complete(), which lets only the first ending through.
 * releaseDesktop() drops the hand-off connection and the sheet, both at completion and at
 * destruction.
 */
#include "os/webauth/aswebauthenticationsession.h"

#include "continueinbrowsersheet.h"

using namespace Qt::Literals::StringLiterals;

namespace os {

QString ASWebAuthenticationSessionError::description() const {
    QString name;
    switch (code) {
    case Code::canceledLogin:
        name = u"canceledLogin"_s;
        break;
    case Code::presentationContextNotProvided:
        name = u"presentationContextNotProvided"_s;
        break;
    case Code::presentationContextInvalid:
        name = u"presentationContextInvalid"_s;
        break;
    }
    return u"ASWebAuthenticationSessionError.%1 (code %2)"_s.arg(name).arg(int(code));
}

ASWebAuthenticationSession::ASWebAuthenticationSession(QUrl url, QString callbackURLScheme,
                                                       CompletionHandler completionHandler,
                                                       WebAuthenticationEnvironment environment)
    : url_(std::move(url))
    , callbackURLScheme_(std::move(callbackURLScheme))
    , completionHandler_(std::move(completionHandler))
    , environment_(std::move(environment)) {}

ASWebAuthenticationSession::~ASWebAuthenticationSession() {
    releaseDesktop();
}

bool ASWebAuthenticationSession::start() {
    const bool webURL = url_.isValid() && (url_.scheme() == u"https"_s || url_.scheme() == u"http"_s);
    if (state_ != State::idle || !webURL || !isValidURLScheme(callbackURLScheme_) || !provider_
        || !environment_.handoff || !environment_.openBrowser)
        return false;
    // These run while the state is still idle, so a failure here leaves the session able to be
    // started again.
    if (!environment_.handoff->listen() || !registerURLSchemeHandler(callbackURLScheme_, environment_.schemeHandler))
        return false;

    anchor_ = provider_->presentationAnchor(*this);
    // Set before the window check, so that the queued completion below finds the session open
    // instead of being dropped by complete().
    state_ = State::open;
    if (!anchor_.window()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                complete(std::nullopt,
                         ASWebAuthenticationSessionError{ASWebAuthenticationSessionError::Code::presentationContextInvalid});
            },
            Qt::QueuedConnection);
        // start() still reports success; the failure reaches the handler on a later turn of the
        // event loop.
        return true;
    }

    // Queued: a URL that arrives while the browser starts is taken after start() returns.
    handoffConnection_ = connect(environment_.handoff, &URLHandoff::urlReceived, this,
                                 &ASWebAuthenticationSession::takeCallback, Qt::QueuedConnection);
    sheet_ = std::make_unique<ContinueInBrowserSheet>(anchor_.window());
    // Queued, so that the sheet's own button is off the stack when the sheet goes.
    connect(sheet_.get(), &ContinueInBrowserSheet::cancelled, this, &ASWebAuthenticationSession::cancel,
            Qt::QueuedConnection);
    sheet_->show();
    // A browser that does not start ends the session without the handler. The state is set to
    // completed directly, not through complete(), so no later callback or cancel reaches the
    // handler.
    if (!environment_.openBrowser(url_, prefersEphemeral_)) {
        state_ = State::completed;
        releaseDesktop();
        return false;
    }
    return true;
}

void ASWebAuthenticationSession::cancel() {
    complete(std::nullopt, ASWebAuthenticationSessionError{ASWebAuthenticationSessionError::Code::canceledLogin});
}

void ASWebAuthenticationSession::takeCallback(const QUrl& url) {
    // A URL of another scheme is ignored and the session stays open. The scheme is compared
    // without regard to case.
    if (url.scheme().compare(callbackURLScheme_, Qt::CaseInsensitive) == 0)
        complete(url, std::nullopt);
}

void ASWebAuthenticationSession::complete(std::optional<QUrl> url,
                                          std::optional<ASWebAuthenticationSessionError> error) {
    if (state_ != State::open)
        return;
    state_ = State::completed;
    releaseDesktop();
    // The handler may release this session.
    const CompletionHandler handler = std::exchange(completionHandler_, {});
    if (handler)
        handler(std::move(url), std::move(error));
}

void ASWebAuthenticationSession::releaseDesktop() {
    // Both steps do nothing when there is no connection or sheet, so this can run at completion
    // and again in the destructor.
    QObject::disconnect(handoffConnection_);
    sheet_.reset();
}

} // namespace os
