#include "wexfield/auth/sessionstore.h"

#include "wexfield/core/jsoncoding.h"
#include "wexfield/core/outcome.h"
#include "wexfield/core/text.h"
#include "wexfield/core/wxerror.h"
#include "wexfield/core/wxlog.h"

#include <QMetaObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace wx {

namespace {

// The refresh is shared by every caller waiting for it; each awaits it through its own task.
QCoro::Task<void> awaitShared(std::shared_ptr<QCoro::Task<void>> run) {
    co_await *run;
}

} // namespace

const QString SessionStore::storageKey = u"wexfield.session"_s;

SessionStore::SessionStore(std::shared_ptr<SecretStore> secrets, RefreshHandler refreshHandler)
    : secrets_(std::move(secrets)), refreshHandler_(std::move(refreshHandler)) {}

std::shared_ptr<SessionStore> SessionStore::create(std::shared_ptr<SecretStore> secrets,
                                                   RefreshHandler refreshHandler) {
    return std::shared_ptr<SessionStore>(new SessionStore(std::move(secrets), std::move(refreshHandler)));
}

std::optional<Session> SessionStore::bootstrap() {
    if (const auto stored = secrets_->load(storageKey))
        session_ = JSONCoding::decoder().decode<Session>(*stored);
    return session_;
}

void SessionStore::signIn(Session session) {
    session_ = std::move(session);
    persist();
    broadcast(SessionEvent::signedIn());
}

void SessionStore::signOut() {
    session_.reset();
    secrets_->delete_(storageKey);
    broadcast(SessionEvent::signedOut());
}

void SessionStore::switchOrg(const QString& orgId) {
    const auto isOrg = [&](const Organization& organization) { return textEqual(organization.id, orgId); };
    if (!session_ || std::none_of(session_->organizations.cbegin(), session_->organizations.cend(), isOrg))
        throw WXError::badRequest(u"Unknown org "_s + orgId);
    session_->activeOrgId = orgId;
    persist();
    broadcast(SessionEvent::orgChanged(orgId));
}

AsyncStream<SessionEvent> SessionStore::events() {
    auto [stream, continuation] = AsyncStream<SessionEvent>::makeStream();
    const QUuid id = QUuid::createUuid();
    continuations_.emplace(id, continuation);
    // The stream may end on any thread; its entry goes on this store's own thread,
    // and only while the store still exists.
    continuation.setOnTermination([weak = weak_from_this(), id](StreamTermination) {
        const auto self = weak.lock();
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self->context_.get(),
            [weak, id] {
                if (const auto store = weak.lock())
                    store->continuations_.erase(id);
            },
            Qt::QueuedConnection);
    });
    return std::move(stream);
}

QCoro::Task<std::optional<QString>> SessionStore::currentBearer() {
    if (!session_)
        co_return std::nullopt;
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    co_return std::optional<QString>(session_->bearerToken);
}

QCoro::Task<void> SessionStore::refreshCredentials() {
    const auto self = shared_from_this();
    if (const auto running = refreshTask_) {
        // Joining: the run's own outcome, unchanged.
        co_await *running;
        co_return;
    }
    if (!session_ || !refreshHandler_)
        throw WXError::unauthorized();
    // A task can be awaited by any number of callers; each gets its outcome.
    const auto run = std::make_shared<QCoro::Task<void>>(runRefresh(self, *session_));
    refreshTask_ = run;
    const Completion refresh = co_await attempt(awaitShared(run));
    if (refresh.error) {
        static const Logger log = WXLog::logger(u"auth"_s);
        log.warning(u"Could not refresh the session"_s); // its text may echo a token
        broadcast(SessionEvent::expired());
    }
    refreshTask_.reset();
    if (refresh.error)
        throw WXError::unauthorized();
}

QCoro::Task<void> SessionStore::runRefresh(std::shared_ptr<SessionStore> self, Session session) {
    const QString userID = session.user.id;
    Session refreshed = co_await self->refreshHandler_(std::move(session));
    self->acceptRefreshed(std::move(refreshed), userID);
}

void SessionStore::broadcast(const SessionEvent& event) {
    for (const auto& [id, continuation] : continuations_)
        continuation.yield(event);
}

void SessionStore::persist() {
    if (!session_)
        return;
    secrets_->save(JSONCoding::encoder().encode(*session_), storageKey);
}

void SessionStore::acceptRefreshed(Session refreshed, const QString& refreshedUserID) {
    // The result belongs to the session it was made from: it must neither bring back a
    // signed-out session nor overwrite another user's.
    if (!session_ || !textEqual(session_->user.id, refreshedUserID))
        return;
    session_ = std::move(refreshed);
    persist();
}

} // namespace wx
