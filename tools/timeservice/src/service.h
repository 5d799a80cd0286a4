#pragma once

#include "attendancerules.h"
#include "exchange.h"
#include "records.h"
#include "store.h"

#include <QList>

#include <functional>

namespace timeservice {

// The time service's endpoints over its store: sign-in with a cookie session, the
// user's projects, today's status, clock-in and clock-out, and punch batches that apply
// each event once. The HTTP side of each: reading the request and wording the answer;
// when a punch may be booked is AttendanceRules'.
class TimeService {
public:
    // Seconds since 1970; the service reads the clock through it.
    using Clock = std::function<double()>;

    TimeService(Store& store, int hashIterations, Clock clock);

    // Adds or updates the users of a seed with their projects.
    void seed(const QList<SeedUser>& users);
    Answer handle(const Call& call);
    // The service's clock, as its answers' Date header tells it.
    double now() const { return clock_(); }

private:
    using Handler = Answer (TimeService::*)(const Call&, const User&);
    struct Route;
    static const QList<Route>& routes();

    Answer dispatch(const Route& route, const Call& call);
    Answer answerOnce(const Route& route, const Call& call, const User& user, const QString& key);
    std::optional<User> sessionUser(const Call& call);

    Answer login(const Call& call);
    Answer logout(const Call& call);
    Answer me(const Call& call, const User& user);
    Answer projects(const Call& call, const User& user);
    Answer today(const Call& call, const User& user);
    static std::optional<QString> onlineEventId(const Json& body);
    static Answer punchAnswer(const Punch& punch);
    Answer clockIn(const Call& call, const User& user);
    Answer clockOut(const Call& call, const User& user);
    Answer punchBatch(const Call& call, const User& user);
    Json applyEvent(const Json& event, const QString& where, const User& user);

    Store& store_;
    AttendanceRules rules_;
    int hashIterations_;
    Clock clock_;
    // Checked when an e-mail is unknown, so that a failed sign-in takes as long either way.
    PasswordHash unknownUserHash_;
};

} // namespace timeservice
