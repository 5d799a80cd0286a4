// Sign-in, the start-up check and sign-out.
#include "tallyworth/model/timestore.h"

#include "modellog.h"
#include "tallyworth/api/timerequests.h"
#include "tallyworth/model/caches.h"
#include "tallyworth/model/errortext.h"

#include "os/urlloading/httpcookiestorage.h"
#include "os/userdefaults/userdefaults.h"
#include "wexfield/core/buildsettings.h"
#include "wexfield/core/outcome.h"
#include "wexfield/net/httpclient.h"

using namespace Qt::Literals::StringLiterals;

namespace tallyworth {

QCoro::Task<void> TimeStore::bootstrap(std::stop_token stop) {
    if (!user_)
        co_return;
    const QPointer<TimeStore> self(this);
    wx::Outcome<MeResponse> answer = co_await wx::attempt(client_->send(MeRequest{}, stop));
    if (!self)
        co_return;
    noteExchange(answer.error);
    if (answer.value) {
        setUser(answer.value->user);
        setPhase(Phase::ready);
        // The window that asked for the check is gone: its refreshes are not needed.
        if (stop.stop_requested())
            co_return;
        co_await refreshProjectsAndToday();
        co_return;
    }
    // Only the service's refusal of the session signs out; anything else keeps the
    // cached user working.
    const std::optional<wx::WXError> error = wx::wxErrorOf(answer.error);
    const wx::WXError::Http* http = error ? error->as<wx::WXError::Http>() : nullptr;
    const bool refused =
        (error && error->is<wx::WXError::Unauthorized>()) || (http && http->status == 401);
    setPhase(refused ? Phase::signedOut : Phase::ready);
}

QCoro::Task<void> TimeStore::signIn(QString email, QString password) {
    const QPointer<TimeStore> self(this);
    setBusy(true);
    setLastError(std::nullopt);
    wx::Outcome<LoginResponse> answer =
        co_await wx::attempt(client_->send(LoginRequest{email, password}));
    if (!self)
        co_return;
    noteExchange(answer.error);
    if (answer.value) {
        setUser(answer.value->user);
        persistProfile(answer.value->user);
        setPhase(Phase::ready);
        // This person's punches show and go out again; those of an older build without
        // an owner become theirs.
        try {
            punchQueue_.claimUnowned(*ownerKey());
        } catch (...) {
            modelLog().failure(u"Could not claim punches queued without an owner"_s,
                               std::current_exception());
        }
        refreshQueuedCount();
        if (hasDuePunches())
            requestReplay();
        co_await refreshProjectsAndToday();
        if (!self)
            co_return;
    } else {
        setLastError(serviceErrorText(answer.error));
    }
    setBusy(false);
}

QCoro::Task<void> TimeStore::signOut() {
    const QPointer<TimeStore> self(this);
    // Sent before the cookies go, so that it still carries the session. Its failure
    // does not stop the local sign-out.
    co_await wx::attempt(client_->send(LogoutRequest{}));
    if (!self)
        co_return;
    setUser(std::nullopt);
    setOpenPunch(std::nullopt);
    catalog_.clear();
    setPhase(Phase::signedOut);
    // The punch screen's last error is no concern of the sign-in screen.
    setLastError(std::nullopt);
    // The punches stay queued for their owner, out of sight of whoever signs in next.
    refreshQueuedCount();
    retry_.reset();
    profileStore_.removeObject(caches::profileKey);
    deleteServiceCookies();
}

void TimeStore::deleteServiceCookies() {
    os::HTTPCookieStorage& storage = os::HTTPCookieStorage::shared();
    const auto cookies = storage.cookies();
    if (cookies.isEmpty())
        return;
    const QString webDomain = QString::fromUtf8(wx::buildsettings::webDomain);
    for (const auto& cookie : cookies) {
        if (cookie.domain().contains(webDomain, Qt::CaseSensitive))
            storage.deleteCookie(cookie);
    }
}

} // namespace tallyworth
