#include "tallyworth/model/sessionkeeper.h"

#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/serviceanswer.h"
#include "tallyworth/model/servicecookies.h"
#include "tallyworth/model/servicelink.h"

#include "os/urlloading/httpcookiestorage.h"
#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/record.h"
#include "wexfield/core/wxerror.h"
#include "wexfield/net/requesturl.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

namespace {

// Where the client sends request; the service's own URL when the two give none (the client
// then fails the request itself).
template <class Request> QUrl requestURLOf(const QUrl& serviceURL, const Request& request) {
    try {
        return wx::requestURL(serviceURL, request.path(), request.query());
    } catch (const wx::WXError&) {
        return serviceURL;
    }
}

} // namespace

SessionTicket::SessionTicket(const SessionKeeper& keeper)
    : keeper_(&keeper)
    , owner_(keeper.owner())
    , signIn_(keeper.signInCount()) {}

bool SessionTicket::stillCurrent() const {
    return keeper_ && keeper_->owner() == owner_ && (!owner_ || keeper_->isReady());
}

bool SessionTicket::stillTheSameSignIn() const {
    return stillCurrent() && keeper_->signInCount() == signIn_;
}

SessionKeeper::SessionKeeper(ServiceLink& link, os::UserDefaults& profileStore, QObject* parent)
    : QObject(parent)
    , link_(link)
    , profileStore_(profileStore) {}

std::optional<QString> SessionKeeper::owner() const {
    if (!user_)
        return std::nullopt;
    return user_->email.toCaseFolded();
}

void SessionKeeper::restore() {
    const std::optional<QByteArray> data = profileStore_.data(caches::profileKey);
    std::optional<TimeUser> user = data ? caches::decodeProfile(*data) : std::nullopt;
    if (!user)
        return;
    setUser(std::move(user));
    ++signIns_;
    setReady(true);
}

QCoro::Task<bool> SessionKeeper::check(std::stop_token stop) {
    if (!user_)
        co_return false;
    const QPointer<SessionKeeper> self(this);
    const SessionTicket sender = ticket();
    wx::Outcome<MeResponse> answer = co_await link_.ask(MeRequest{}, stop);
    // An answer to a sign-in that has ended (signed out, or signed in again since) says
    // nothing of the session now.
    if (!self || !sender.stillTheSameSignIn())
        co_return false;
    if (answer.value) {
        setUser(answer.value->user);
        setReady(true);
        co_return true;
    }
    if (!endIfRefused(sender, answer.error))
        setReady(true);
    co_return false;
}

QCoro::Task<wx::Completion> SessionKeeper::signIn(QString email, QString password) {
    const QPointer<SessionKeeper> self(this);
    // The answer to a logout still under way would end the new session's cookie too.
    logoutStop_.request_stop();
    wx::Outcome<LoginResponse> answer = co_await link_.ask(LoginRequest{email, password});
    if (!self || !answer.value)
        co_return wx::Completion{answer.error};
    setUser(answer.value->user);
    profileStore_.set(caches::encodeProfile(answer.value->user), caches::profileKey);
    ++signIns_;
    setReady(true);
    co_return wx::Completion{};
}

QCoro::Task<void> SessionKeeper::signOut() {
    forget();
    logoutStop_ = std::stop_source();
    const std::stop_token stop = logoutStop_.get_token();
    const QUrl serviceURL = link_.client().identity().baseURL;
    const ServiceCookies cookies(serviceURL);
    const QUrl logoutURL = requestURLOf(serviceURL, LogoutRequest());
    // Gone before anything is sent, so that the sign-out does not wait for the service;
    // the logout carries them all the same.
    QString session = cookies.take(logoutURL);
    // Those kept by an earlier run may still be on their way from the keyring: they go too.
    const QPointer<SessionKeeper> self(this);
    co_await os::HTTPCookieStorage::shared().keptCookiesReady();
    const QString kept = cookies.take(logoutURL);
    if (!kept.isEmpty())
        session += (session.isEmpty() ? QString() : u"; "_s) + kept;
    // Its answer, or its failure, changes nothing here.
    if (self && !stop.stop_requested())
        co_await link_.ask(LogoutRequest(session), stop);
}

bool SessionKeeper::endIfRefused(const SessionTicket& sender, const std::exception_ptr& failure) {
    if (!sessionRefused(failure))
        return false;
    // An answer to a session that has ended already (signed out, refused before, or
    // replaced by a new sign-in of the same person).
    if (!sender.owner() || !sender.stillTheSameSignIn())
        return true;
    forget();
    Q_EMIT ended();
    return true;
}

void SessionKeeper::forget() {
    setUser(std::nullopt);
    setReady(false);
    profileStore_.removeObject(caches::profileKey);
}

void SessionKeeper::setReady(bool ready) {
    if (ready == ready_)
        return;
    ready_ = ready;
    Q_EMIT readyChanged();
}

void SessionKeeper::setUser(std::optional<TimeUser> user) {
    const bool same = wx::valueEqual(user_, user);
    user_ = std::move(user);
    if (!same)
        Q_EMIT userChanged();
}

} // namespace tallyworth
