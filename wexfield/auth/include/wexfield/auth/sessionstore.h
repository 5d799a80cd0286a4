#pragma once

#include "wexfield/auth/secretstore.h"
#include "wexfield/auth/session.h"
#include "wexfield/auth/sessionevent.h"

#include "wexfield/core/asyncstream.h"
#include "wexfield/net/authcredentialsproviding.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace wx {

// The one owner of the signed-in session: restores it from the secret store, takes it at
// sign-in, drops it at sign-out, switches the active organisation, announces changes
// as SessionEvent streams, and refreshes the credentials once for many callers. As an
// HTTPClient's credentials it gives the bearer token and refreshes after a 401.
// Lives on the thread that made it (the main thread); its state changes only there.
class SessionStore : public AuthCredentialsProviding, public std::enable_shared_from_this<SessionStore> {
public:
    // The caller's refresh operation: from the current session to a refreshed one.
    using RefreshHandler = std::function<QCoro::Task<Session>(Session)>;

    // The key under which the secret store holds the session.
    static const QString storageKey;

    // Reads nothing yet; an empty refreshHandler means the store cannot refresh.
    static std::shared_ptr<SessionStore> create(std::shared_ptr<SecretStore> secrets,
                                                RefreshHandler refreshHandler = {});

    // Restores the stored session, if any, and returns the current one. Errors of the
    // secret store and of decoding pass through and leave the current session alone.
    std::optional<Session> bootstrap();
    // Takes session, stores it and announces signedIn.
    void signIn(Session session);
    // Drops the session, removes the stored copy and announces signedOut.
    void signOut();
    // Makes orgId active when the session has that organisation, stores the session and
    // announces orgChanged; WXError::badRequest "Unknown org <id>" otherwise.
    void switchOrg(const QString& orgId);

    const std::optional<Session>& currentSession() const { return session_; }

    // Every event announced after this call, in order, until the stream is dropped.
    AsyncStream<SessionEvent> events();

    // The current session's bearer token, whatever its expiry says.
    QCoro::Task<std::optional<QString>> currentBearer() override;
    // Runs the refresh handler once for every caller that arrives while it runs. The
    // caller that started it gets WXError::unauthorized when it fails (and expired is
    // announced once); callers that joined get the failure itself. A result that comes
    // back after a sign-out, or after another user's session was taken, is dropped.
    QCoro::Task<void> refreshCredentials() override;

private:
    SessionStore(std::shared_ptr<SecretStore> secrets, RefreshHandler refreshHandler);

    static QCoro::Task<void> runRefresh(std::shared_ptr<SessionStore> self, Session session);
    void broadcast(const SessionEvent& event);
    void persist();
    void acceptRefreshed(Session refreshed, const QString& refreshedUserID);

    const std::shared_ptr<SecretStore> secrets_;
    const RefreshHandler refreshHandler_;
    std::shared_ptr<QCoro::Task<void>> refreshTask_;
    std::optional<Session> session_;
    std::map<QUuid, AsyncStream<SessionEvent>::Continuation> continuations_;
    // Ended subscriptions are removed through this object's thread.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace wx
