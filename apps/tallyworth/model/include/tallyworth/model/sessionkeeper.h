#pragma once

#include "tallyworth/api/timerecords.h"

#include "wexfield/core/outcome.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <stop_token>

namespace os {
class UserDefaults;
}

namespace tallyworth {

class ServiceLink;
class SessionKeeper;

// Who was signed in when an operation began. After an await, stillCurrent() tells whether
// the same person (or still no one) is signed in, so that an answer for an ended session
// changes nothing.
class SessionTicket {
public:
    explicit SessionTicket(const SessionKeeper& keeper);

    bool stillCurrent() const;
    // Still current, and no sign-in came since: the session is the very one it was
    // taken in, not a later one of the same person.
    bool stillTheSameSignIn() const;
    const std::optional<QString>& owner() const { return owner_; }

private:
    QPointer<const SessionKeeper> keeper_;
    std::optional<QString> owner_;
    quint64 signIn_ = 0;
};

// Who is signed in, and whether their session is ready.
// The start-up check, sign-in and sign-out, the profile kept between runs and the
// service's cookies.
class SessionKeeper : public QObject {
    Q_OBJECT

public:
    SessionKeeper(ServiceLink& link, os::UserDefaults& profileStore, QObject* parent = nullptr);

    bool isReady() const { return ready_; }
    const std::optional<TimeUser>& user() const { return user_; }
    // The signed-in user as the owner of queued punches: the e-mail, case-folded.
    std::optional<QString> owner() const;
    SessionTicket ticket() const { return SessionTicket(*this); }
    // Counts the sessions begun (a cached user restored, a sign-in).
    quint64 signInCount() const { return signIns_; }

    // The user cached by an earlier run works until the service says otherwise.
    void restore();
    // Asks the service who is signed in; true when it confirmed the cached user. Only its
    // refusal of the session signs out. A stop ends the request early.
    QCoro::Task<bool> check(std::stop_token stop);
    // Signs in and caches the user; the error is none when it worked.
    QCoro::Task<wx::Completion> signIn(QString email, QString password);
    // Forgets the user, the cached profile and the service's cookies at once (before the
    // task first suspends), then tells the service with the cookies the session had. The
    // service's answer changes nothing; a sign-in meanwhile ends the telling.
    QCoro::Task<void> signOut();
    // Whatever the exchange, the one test of whether the service refused the session: then
    // the user and the cached profile are forgotten and ended() is told, when the session
    // that sent it is still the one signed in. True when failure is such a refusal.
    bool endIfRefused(const SessionTicket& sender, const std::exception_ptr& failure);

Q_SIGNALS:
    void readyChanged();
    void userChanged();
    // The service refused the session in use: the user must sign in again.
    void ended();

private:
    void forget();
    void setReady(bool ready);
    void setUser(std::optional<TimeUser> user);

    ServiceLink& link_;
    os::UserDefaults& profileStore_;
    bool ready_ = false;
    std::optional<TimeUser> user_;
    quint64 signIns_ = 0;
    // Ends the logout under way, if any.
    std::stop_source logoutStop_;
};

} // namespace tallyworth
