/*
 * Serves the time service's HTTP endpoints. handle() matches a call's path and method against a
 * fixed route table. dispatch() passes login and logout straight to their handlers; other routes
 * first need the user behind the session cookie. Each signed-in POST runs in one store transaction
 * and, when it carries an Idempotency-Key, goes through answerOnce(), which replays the stored
 * answer for a repeated request. A BadInput from the JSON readers becomes a 400. Punch changes go
 * through rules_, and a punch already booked under the same event id is answered with that punch
 * instead of being booked again.
 */
#include "service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace timeservice {

namespace {

// The cookie that holds the session token; logout overwrites it with an empty, expired value.
constexpr QByteArrayView sessionCookie = "tw_session";
// Thirty days, 2,592,000 seconds: this is both the stored session expiry and the cookie's Max-Age.
constexpr int sessionSeconds = 30 * 24 * 60 * 60;
// The bound for Idempotency-Key and event_id, counted in QString units (UTF-16 code units).
constexpr qsizetype longestKey = 200;
// Instants the service accepts: from 1970 to the end of year 9999.
constexpr double latestInstant = 253402300799.0;

std::string text(const QString& value) { return value.toStdString(); }

// What is wrong with a task, to follow its name in a message.
QString taskProblem(ClockInFault fault) {
    // Only the two task faults reach here; any other value gets the length message.
    if (fault == ClockInFault::emptyTask)
        return u"must not be empty."_s;
    return u"must be at most %1 characters."_s.arg(AttendanceRules::longestTask);
}

// A clock-in's refusal as the online endpoint answers it.
Answer onlineRefusal(ClockInFault fault) {
    // Unknown project gives 400 and already clocked in gives 409. Both task faults leave the
    // switch and throw BadInput, so the caller answers 400 with, for example, "task" must not be
    // empty.
    switch (fault) {
    case ClockInFault::unknownProject:
        return errorAnswer(400, u"Unknown project."_s);
    case ClockInFault::alreadyClockedIn:
        return errorAnswer(409, u"Already clocked in."_s);
    case ClockInFault::emptyTask:
    case ClockInFault::taskTooLong:
        break;
    }
    throw BadInput(u"\"task\" %1"_s.arg(taskProblem(fault)));
}

// A clock-in's refusal as a batch reports it for its event.
QString batchRefusal(ClockInFault fault) {
    // The empty string is returned only for a value outside the enum.
    switch (fault) {
    case ClockInFault::unknownProject:
        return u"Unknown project."_s;
    case ClockInFault::emptyTask:
        return u"A clock-in needs a task."_s;
    case ClockInFault::taskTooLong:
        return u"The task %1"_s.arg(taskProblem(fault));
    case ClockInFault::alreadyClockedIn:
        return u"Already clocked in."_s;
    }
    return {};
}

// Holds the profile fields only; neither the user id nor the password leaves here.
Json userJson(const User& user) {
    return Json{{"email", text(user.email)},
                {"name", text(user.name)},
                {"org", text(user.org)},
                {"role", text(user.role)},
                {"is_manager", user.isManager}};
}

// Optional fields are left out rather than sent as null.
Json projectJson(const Project& project) {
    Json json{{"id", project.id}};
    if (project.projectCode)
        json["project_code"] = text(*project.projectCode);
    json["name"] = text(project.name);
    if (project.status)
        json["status"] = text(*project.status);
    return json;
}

Json punchJson(const Punch& punch) {
    Json json{{"id", punch.id}, {"work_date", text(punch.workDate)}, {"clock_in", punch.clockIn}};
    if (punch.clockOut)
        json["clock_out"] = *punch.clockOut;
    if (punch.totalMinutes)
        json["total_minutes"] = *punch.totalMinutes;
    json["status"] = text(punch.status);
    if (punch.projectId)
        json["project_id"] = *punch.projectId;
    if (punch.task)
        json["task"] = text(*punch.task);
    return json;
}

// Every Cookie header is scanned, and the first pair whose name matches exactly, case included,
// wins. Pairs without '=' or with an empty name are skipped. Example: "a=1; tw_session=xyz" gives
// "xyz".
std::optional<QByteArray> cookieValue(const Call& call, QByteArrayView name) {
    for (const auto& [key, value] : call.headers) {
        if (key.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& pair : value.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            const qsizetype equals = trimmed.indexOf('=');
            if (equals > 0 && QByteArrayView(trimmed).first(equals) == name)
                return trimmed.mid(equals + 1);
        }
    }
    return std::nullopt;
}

// QLocale::c() keeps the day and month names English on any system. Example: now 0 and maxAge
// 2592000 give "Sat, 31 Jan 1970 00:00:00 GMT". With maxAge 0, as logout passes, the cookie
// expires at once.
QByteArray cookieHeader(const QByteArray& value, int maxAge, double now) {
    const QDateTime expires = QDateTime::fromSecsSinceEpoch(qint64(now) + maxAge, Qt::UTC);
    const QString expiresText = QLocale::c().toString(expires, u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s);
    return sessionCookie.toByteArray() + '=' + value + "; Max-Age=" + QByteArray::number(maxAge) +
           "; Expires=" + expiresText.toLatin1() + "; Path=/; HttpOnly; SameSite=Lax";
}

// Only the method, path and body count, so reusing a key with a different body or path is caught,
// while other headers are ignored.
QByteArray requestDigest(const Call& call) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(call.method.toUtf8());
    hash.addData(" ");
    hash.addData(call.path.toUtf8());
    hash.addData("\n");
    hash.addData(call.body);
    return hash.result();
}

Json rejected(const QString& eventId, const QString& error) {
    return Json{{"event_id", text(eventId)}, {"status", "rejected"}, {"error", text(error)}};
}

Json outcome(const QString& eventId, const char* status, std::int64_t punchId) {
    return Json{{"event_id", text(eventId)}, {"status", status}, {"punch_id", punchId}};
}

// An error status, or a batch none of whose events applied.
bool isRefusal(const Answer& answer) {
    // Any status outside 2xx is a refusal.
    if (answer.status < 200 || answer.status > 299)
        return true;
    // The last argument turns off parse exceptions, so a body that is not JSON yields a discarded
    // value and counts as kept, not refused.
    const Json body = Json::parse(answer.body.constBegin(), answer.body.constEnd(), nullptr, false);
    const auto results = body.is_object() ? body.find("results") : body.end();
    // Only a non-empty results array can make a success a refusal. Example: two events both
    // rejected is a refusal; one applied and one rejected is kept.
    if (!body.is_object() || results == body.end() || !results->is_array() || results->empty())
        return false;
    return std::all_of(results->begin(), results->end(),
                       [](const Json& result) { return result.value("status", "") == "rejected"; });
}

} // namespace

// Each row of the table sets exactly one of open and signedIn.
struct TimeService::Route {
    QLatin1StringView path;
    QLatin1StringView method;
    Answer (TimeService::*open)(const Call&) = nullptr;
    Handler signedIn = nullptr;
};

// A function-local static, so the table is built once on first use.
const QList<TimeService::Route>& TimeService::routes() {
    static const QList<Route> table = {
        {"api/login"_L1, "POST"_L1, &TimeService::login, nullptr},
        {"api/logout"_L1, "POST"_L1, &TimeService::logout, nullptr},
        {"api/me"_L1, "GET"_L1, nullptr, &TimeService::me},
        {"api/projects"_L1, "GET"_L1, nullptr, &TimeService::projects},
        {"api/attendance/today"_L1, "GET"_L1, nullptr, &TimeService::today},
        {"api/attendance/clock-in"_L1, "POST"_L1, nullptr, &TimeService::clockIn},
        {"api/attendance/clock-out"_L1, "POST"_L1, nullptr, &TimeService::clockOut},
        {"api/attendance/punch-batch"_L1, "POST"_L1, nullptr, &TimeService::punchBatch},
    };
    return table;
}

// The hash for the unknown-user case is made once here, with the same iteration count as real
// users, so checking it costs the same.
TimeService::TimeService(Store& store, int hashIterations, Clock clock)
    : store_(store), rules_(store), hashIterations_(hashIterations), clock_(std::move(clock)),
      unknownUserHash_(hashPassword(QString(), hashIterations)) {}

void TimeService::seed(const QList<SeedUser>& users) {
    // The commit comes only after every user and project has been saved.
    auto transaction = store_.transaction();
    for (const SeedUser& user : users) {
        // saveUser upserts by case-folded e-mail, so seeding again updates users rather than
        // adding them.
        const std::int64_t userId = store_.saveUser(user, hashPassword(user.password, hashIterations_));
        // The position is the project's index in the seed, which sets the order projects() lists
        // them in.
        for (int position = 0; position < user.projects.size(); ++position)
            store_.assignProject(userId, store_.saveProject(user.projects[position]), position);
    }
    transaction.commit();
}

Answer TimeService::handle(const Call& call) {
    // Lets a known path with the wrong method get 405 instead of 404.
    bool pathKnown = false;
    for (const Route& route : routes()) {
        if (route.path != call.path)
            continue;
        pathKnown = true;
        if (route.method == call.method)
            return dispatch(route, call);
    }
    if (!pathKnown)
        return errorAnswer(404, u"Not found."_s);
    Answer answer = errorAnswer(405, u"Method not allowed."_s);
    // Adds one Allow header for each route on the path.
    for (const Route& route : routes())
        if (route.path == call.path)
            answer.headers.append({"Allow", QString(route.method).toLatin1()});
    return answer;
}

Answer TimeService::dispatch(const Route& route, const Call& call) {
    try {
        if (route.open)
            return (this->*route.open)(call);
        // An unknown or expired token gets 401 before any handler runs.
        const std::optional<User> user = sessionUser(call);
        if (!user)
            return errorAnswer(401, u"Not signed in."_s);
        if (route.method == "POST"_L1) {
            // One transaction per change, so that an answer is kept exactly when its
            // effects are.
            auto transaction = store_.transaction();
            // A missing header and an empty one both mean no replay.
            const QString key = QString::fromUtf8(call.header("Idempotency-Key").value_or(QByteArray()));
            Answer answer = key.isEmpty() ? (this->*route.signedIn)(call, *user) : answerOnce(route, call, *user, key);
            transaction.commit();
            return answer;
        }
        return (this->*route.signedIn)(call, *user);
    } catch (const BadInput& bad) {
        return errorAnswer(400, bad.message());
    }
}

Answer TimeService::answerOnce(const Route& route, const Call& call, const User& user, const QString& key) {
    // Throws to dispatch, which answers 400.
    if (key.size() > longestKey)
        throw BadInput(u"The Idempotency-Key is too long."_s);
    const QByteArray digest = requestDigest(call);
    // With the same digest, the stored status and body are returned unchanged and the handler does
    // not run again.
    if (const auto stored = store_.storedAnswer(user.id, key)) {
        if (stored->requestDigest != digest)
            return errorAnswer(422, u"The Idempotency-Key was already used for another request."_s);
        return {stored->status, {{"Content-Type", "application/json"}}, stored->body};
    }
    Answer answer;
    // BadInput is caught here so the 400 goes through isRefusal and is not stored.
    try {
        answer = (this->*route.signedIn)(call, user);
    } catch (const BadInput& bad) {
        answer = errorAnswer(400, bad.message());
    }
    // A refusal is not kept: a resend is judged afresh, and applies once it can.
    if (!isRefusal(answer))
        store_.storeAnswer(user.id, key, {digest, answer.status, answer.body});
    return answer;
}

std::optional<User> TimeService::sessionUser(const Call& call) {
    const auto token = cookieValue(call, sessionCookie);
    // An empty token is treated as no session, without a lookup.
    if (!token || token->isEmpty())
        return std::nullopt;
    return store_.sessionUser(sessionTokenDigest(*token), clock_());
}

Answer TimeService::login(const Call& call) {
    const Json body = parseObject(call.body);
    const QString email = requiredString(body, "email");
    const QString password = requiredString(body, "password");
    const auto found = store_.credentials(email);
    // The password is always checked, against unknownUserHash_ when the e-mail is unknown, and
    // found is tested afterwards, so the hashing work happens either way.
    const bool valid = verifyPassword(password, found ? found->password : unknownUserHash_) && found;
    if (!valid)
        return errorAnswer(401, u"Wrong e-mail or password."_s);
    const double now = clock_();
    // Only the token's digest is stored; the raw token goes only into the cookie.
    const QByteArray token = newSessionToken();
    store_.addSession(sessionTokenDigest(token), found->user.id, now + sessionSeconds);
    Answer answer = jsonAnswer(200, Json{{"ok", true}, {"user", userJson(found->user)}});
    answer.headers.append({"Set-Cookie", cookieHeader(token, sessionSeconds, now)});
    return answer;
}

// Ends the session when there is one; signing out twice is not an error.
Answer TimeService::logout(const Call& call) {
    if (const auto token = cookieValue(call, sessionCookie))
        store_.removeSession(sessionTokenDigest(*token));
    Answer answer = jsonAnswer(200, Json{{"ok", true}});
    // An empty value with Max-Age 0 makes the browser drop the cookie.
    answer.headers.append({"Set-Cookie", cookieHeader(QByteArray(), 0, clock_())});
    return answer;
}

Answer TimeService::me(const Call&, const User& user) { return jsonAnswer(200, Json{{"user", userJson(user)}}); }

Answer TimeService::projects(const Call&, const User& user) {
    Json list = Json::array();
    for (const Project& project : store_.projects(user.id))
        list.push_back(projectJson(project));
    return jsonAnswer(200, Json{{"projects", list}});
}

// The running punch when there is one, else today's latest; minutes count closed
// sessions only, so that a client adds the running one itself.
Answer TimeService::today(const Call&, const User& user) {
    const QString date = AttendanceRules::workDate(clock_());
    // An open punch is shown even when it began on an earlier work date.
    std::optional<Punch> punch = store_.openPunch(user.id);
    if (!punch)
        punch = store_.latestPunch(user.id, date);
    Json body = Json::object();
    if (punch)
        body["punch"] = punchJson(*punch);
    // Only closed punches are summed; sessions counts every punch of the date, open ones included.
    body["day_minutes"] = store_.closedMinutes(user.id, date);
    body["sessions"] = store_.sessionCount(user.id, date);
    return jsonAnswer(200, body);
}

// A punch sent online may carry its event id; the service remembers it as applied, so
// that the same punch sent again, online or in a batch, is not applied twice.
std::optional<QString> TimeService::onlineEventId(const Json& body) {
    std::optional<QString> eventId = optionalString(body, "event_id");
    // When present, an event_id that is empty or longer than 200 throws, which gives 400.
    if (eventId && (eventId->isEmpty() || eventId->size() > longestKey))
        throw BadInput(u"\"event_id\" must have 1 to %1 characters."_s.arg(longestKey));
    return eventId;
}

Answer TimeService::punchAnswer(const Punch& punch) { return jsonAnswer(200, Json{{"punch", punchJson(punch)}}); }

Answer TimeService::clockIn(const Call& call, const User& user) {
    const Json body = parseObject(call.body);
    const std::int64_t projectId = requiredInteger(body, "project_id");
    const QString task = requiredString(body, "task");
    const std::optional<QString> eventId = onlineEventId(body);
    // The task is checked first, then a replay by event id, then the other faults. So a resent
    // clock-in returns its booked punch even though the user is now clocked in and would otherwise
    // get 409.
    if (const auto fault = AttendanceRules::taskFault(task))
        return onlineRefusal(*fault);
    if (const auto booked = rules_.bookedBy(user.id, eventId))
        return punchAnswer(*booked);
    if (const auto fault = rules_.clockInFault(user.id, projectId, task))
        return onlineRefusal(*fault);
    return punchAnswer(rules_.clockIn(user.id, clock_(), projectId, task, eventId));
}

Answer TimeService::clockOut(const Call& call, const User& user) {
    // Clock-out may have an empty body, which means no event id.
    const std::optional<QString> eventId = call.body.isEmpty() ? std::nullopt : onlineEventId(parseObject(call.body));
    if (const auto booked = rules_.bookedBy(user.id, eventId))
        return punchAnswer(*booked);
    const auto open = store_.openPunch(user.id);
    if (!open)
        return errorAnswer(409, u"Not clocked in."_s);
    // The time is clamped to the clock-in. Example: clock-in 1000 with the clock reading 990
    // closes at 1000 with 0 minutes.
    return punchAnswer(rules_.clockOut(user.id, *open, std::max(clock_(), open->clockIn), eventId));
}

Answer TimeService::punchBatch(const Call& call, const User& user) {
    const Json body = parseObject(call.body);
    const Json& punches = requiredArray(body, "punches");
    // Read every event before applying any, so that a malformed batch changes nothing.
    for (std::size_t i = 0; i < punches.size(); ++i) {
        const QString where = u"punches[%1]"_s.arg(i);
        const Json& event = objectAt(punches, i, u"punches"_s);
        if (requiredString(event, "event_id", where).isEmpty())
            throw BadInput(u"\"%1.event_id\" must not be empty."_s.arg(where));
        requiredString(event, "direction", where);
        requiredNumber(event, "at", where);
        optionalInteger(event, "project_id", where);
        optionalString(event, "task", where);
    }
    Json results = Json::array();
    // Events apply in order, and each sees the earlier ones' effects, so an "in" then an "out" in
    // one batch both apply.
    for (std::size_t i = 0; i < punches.size(); ++i)
        results.push_back(applyEvent(punches[i], u"punches[%1]"_s.arg(i), user));
    return jsonAnswer(200, Json{{"results", results}});
}

Json TimeService::applyEvent(const Json& event, const QString& where, const User& user) {
    const QString eventId = requiredString(event, "event_id", where);
    // Checked per event, so a long id rejects only that event.
    if (eventId.size() > longestKey)
        return rejected(eventId, u"The event id is too long."_s);
    // Duplicates are found before the direction and time are read, so a resent event reports its
    // original punch.
    if (const auto booked = rules_.bookedBy(user.id, eventId))
        return outcome(eventId, "duplicate", booked->id);
    const QString direction = requiredString(event, "direction", where);
    const double at = requiredNumber(event, "at", where);
    // The negated form also rejects NaN.
    if (!(at >= 0 && at <= latestInstant))
        return rejected(eventId, u"The punch time is out of range."_s);
    Punch applied;
    if (direction == u"in") {
        const auto projectId = optionalInteger(event, "project_id", where);
        const QString task = optionalString(event, "task", where).value_or(QString());
        if (const auto fault = rules_.clockInFault(user.id, projectId, task))
            return rejected(eventId, batchRefusal(*fault));
        // A clock-in must not fall before the end of a session already booked.
        if (rules_.overlapsBookedSession(user.id, at))
            return rejected(eventId, u"The clock-in is earlier than the end of an earlier session."_s);
        applied = rules_.clockIn(user.id, at, *projectId, task, eventId);
    } else if (direction == u"out") {
        const auto open = store_.openPunch(user.id);
        if (!open)
            return rejected(eventId, u"Not clocked in."_s);
        // Unlike the online clock-out, a batch time is not clamped; an earlier time is refused.
        if (at < open->clockIn)
            return rejected(eventId, u"The clock-out is earlier than the clock-in."_s);
        applied = rules_.clockOut(user.id, *open, at, eventId);
    } else {
        return rejected(eventId, u"Unknown direction."_s);
    }
    return outcome(eventId, "applied", applied.id);
}

} // namespace timeservice
