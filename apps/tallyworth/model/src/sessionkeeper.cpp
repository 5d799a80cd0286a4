#include "tallyworth/model/sessionkeeper.h"

#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/serviceanswer.h"
#include "tallyworth/model/servicelink.h"

#include "os/urlloading/httpcookiestorage.h"
#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/buildsettings.h"
#include "wexfield/core/record.h"

namespace tallyworth {

namespace {

// The domain rule of cookies: a host-only cookie goes to its own host, a domain cookie
// (leading dot) to that domain and the hosts under it.
bool sentToHost(const os::HTTPCookie& cookie, const QString& host) {
    QString domain = cookie.domain();
    if (domain.startsWith(u'.'))
        domain.remove(0, 1);
    if (domain.isEmpty() || host.isEmpty())
        return false;
    return host.compare(domain, Qt::CaseInsensitive) == 0 ||
           host.endsWith(u'.' + domain, Qt::CaseInsensitive);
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
    if (!self)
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
    const QPointer<SessionKeeper> self(this);
    // Sent before the cookies go, so that it still carries the session. Its failure
    // does not stop the local sign-out.
    co_await link_.ask(LogoutRequest{});
    if (!self)
        co_return;
    forget();
    deleteServiceCookies();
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

// The suite's cookies, and every cookie that goes to the service at the address the app
// reaches it by (a build setting, or one given at start), whatever its path. Deleting
// them also deletes them where the store keeps them between runs.
void SessionKeeper::deleteServiceCookies() {
    os::HTTPCookieStorage& storage = os::HTTPCookieStorage::shared();
    const auto cookies = storage.cookies();
    const QString webDomain = QString::fromUtf8(wx::buildsettings::webDomain);
    const QString serviceHost = link_.client().identity().baseURL.host();
    for (const auto& cookie : cookies) {
        if (cookie.domain().contains(webDomain, Qt::CaseSensitive) ||
            sentToHost(cookie, serviceHost))
            storage.deleteCookie(cookie);
    }
}

} // namespace tallyworth
