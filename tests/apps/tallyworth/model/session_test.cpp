// Sign-in, the start-up check and sign-out against the stand-in time service.
#include "modelworld.h"
#include "servicelog.h"

#include "tallyworth/model/caches.h"

#include "os/urlloading/httpcookiestorage.h"
#include "timeservice/testing/testserver.h"

#include <nlohmann/json.hpp>
#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using modeltest::ModelWorld;
using modeltest::requestPaths;
using tallyworth::TimeStore;
using timeservice::testing::PlannedFault;
using timeservice::testing::TestServer;

namespace {

// A missing entry becomes a null JSON value, which compares unequal to any expected object or
// array; stored bytes are parsed, and a malformed cache makes parse throw out of the test.
nlohmann::json parsed(const std::optional<QByteArray>& data) {
    return data ? nlohmann::json::parse(data->toStdString()) : nlohmann::json();
}

// The cookie store is the process-wide shared one, so every test clears it first; otherwise a
// session cookie left by an earlier test would make the service accept requests nobody signed in
// for.
class SignInAndOut : public ::testing::Test {
protected:
    void SetUp() override { modeltest::clearSharedCookies(); }

    // The server is built with its default seed, and every test here signs in as its first user.
    const timeservice::SeedUser& seeded() const { return server.users().first(); }
    void signIn(TimeStore& model) { wxtest::run(model.signIn(seeded().email, seeded().password)); }
    // Matches on the domain containing the host text, so a dotted ".127.0.0.1" cookie counts as
    // the service's too, as the sign-out test relies on.
    bool hasServiceCookie() const {
        const auto cookies = os::HTTPCookieStorage::shared().cookies();
        return std::any_of(cookies.cbegin(), cookies.cend(), [](const auto& cookie) {
            return cookie.domain().contains(u"127.0.0.1"_s);
        });
    }

    // Members are built in declaration order, so the server exists and has its base URL before
    // world is built from it.
    TestServer server;
    ModelWorld world{server.baseURL()};
};

} // namespace

// Each busy change is recorded, and the request log is captured the moment busy turns false;
// exactly {true, false} with all three paths proves busy never drops between the login and the two
// refreshes.
TEST_F(SignInAndOut, SignInStaysBusyUntilProjectsAndTodayAreLoaded) {
    TimeStore& model = world.open();
    QList<bool> busy;
    QStringList requestsWhenDone;
    QObject::connect(&model, &TimeStore::isBusyChanged, [&] {
        busy.push_back(model.isBusy());
        if (!model.isBusy())
            requestsWhenDone = requestPaths(server);
    });

    signIn(model);

    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_EQ(requestsWhenDone,
              (QStringList{u"api/login"_s, u"api/projects"_s, u"api/attendance/today"_s}));
    EXPECT_EQ(model.phase(), TimeStore::Phase::ready);
    ASSERT_TRUE(model.user());
    EXPECT_EQ(model.user()->email, seeded().email);
    EXPECT_EQ(model.user()->name, seeded().name);
    EXPECT_EQ(model.user()->isManager, seeded().isManager);
    EXPECT_EQ(model.lastError(), std::nullopt);
    ASSERT_EQ(model.projects().size(), seeded().projects.size());
    // With no earlier choice, the first project of the loaded list is selected.
    EXPECT_EQ(model.selectedProjectID(), model.projects().first().id);
    EXPECT_TRUE(hasServiceCookie());

    // The profile keeps the four texts, not isManager; the project list keeps ids as text.
    const nlohmann::json profile = parsed(world.defaults().data(tallyworth::caches::profileKey));
    EXPECT_EQ(profile, (nlohmann::json{{"email", seeded().email.toStdString()},
                                       {"name", seeded().name.toStdString()},
                                       {"org", seeded().org.toStdString()},
                                       {"role", seeded().role.toStdString()}}));
    // Ids are expected as decimal text from std::to_string, e.g. project 7 is stored as "7", not
    // as a JSON number.
    nlohmann::json projects = nlohmann::json::array();
    for (const auto& project : model.projects())
        projects.push_back(
            {{"id", std::to_string(project.id)}, {"name", project.name.toStdString()}});
    EXPECT_EQ(parsed(world.defaults().data(tallyworth::caches::projectsKey)), projects);
}

// All cases run on one model in order; each must fail without leaving a user, a profile cache or a
// busy flag behind for the next. "no service" comes last because it stops the server and nothing
// restarts it.
TEST_F(SignInAndOut, AFailedSignInShowsWhyAndChangesNothingElse) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString password;
        QString text;
        // Only the start of the text is fixed when the tail carries a decoding detail that is not
        // compared.
        bool prefixOnly = false;
    };
    const QString password = seeded().password;
    const std::vector<Case> cases = {
        {"the service's own text", [] {}, u"wrong"_s, u"Wrong e-mail or password."_s},
        {"a status without the service's text",
         [&] { server.planFault(PlannedFault::answer(u"api/login"_s, 500, "<html>down</html>")); },
         password, u"Server error (500)."_s},
        {"an empty text of the service",
         [&] { server.planFault(PlannedFault::answer(u"api/login"_s, 503, R"({"error":""})")); },
         password, u""_s},
        {"a dropped connection", [&] { server.planFault(PlannedFault::drop(u"api/login"_s, 10)); },
         password, u"You're offline."_s},
        {"bytes that are no HTTP",
         [&] { server.planFault(PlannedFault::garbage(u"api/login"_s, 10)); }, password,
         u"You're offline."_s},
        {"an answer that is no login",
         [&] { server.planFault(PlannedFault::answer(u"api/login"_s, 200, R"({"ok":true})")); },
         password, u"Something went wrong: decoding("_s, true},
        {"no service", [&] { server.stop(); }, password, u"You're offline."_s},
    };
    TimeStore& model = world.open();
    for (const Case& c : cases) {
        // Faults planned for the previous case are dropped while the server still runs; after a
        // stop there is nothing to clear.
        if (server.isRunning())
            server.clearFaults();
        c.arrange();
        wxtest::run(model.signIn(seeded().email, c.password));
        // ASSERT ends the whole test at the first case that leaves no error text, since the checks
        // below would then mean nothing.
        ASSERT_TRUE(model.lastError()) << c.what;
        if (c.prefixOnly)
            EXPECT_TRUE(model.lastError()->startsWith(c.text))
                << c.what << ": " << model.lastError()->toStdString();
        else
            EXPECT_EQ(*model.lastError(), c.text) << c.what;
        EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut) << c.what;
        EXPECT_EQ(model.user(), std::nullopt) << c.what;
        EXPECT_FALSE(model.isBusy()) << c.what;
        EXPECT_EQ(world.defaults().data(tallyworth::caches::profileKey), std::nullopt) << c.what;
    }
}

// The answer carries "ok":false, yet status 200 with a user object is taken as signed in; the
// user's fields come from the answer, not from the seeded user.
TEST_F(SignInAndOut, ASuccessfulAnswerSignsInWhateverItsOkFlag) {
    server.planFault(PlannedFault::answer(
        u"api/login"_s, 200,
        R"({"ok":false,"user":{"email":"ann@x.test","name":"Ann","org":"Q","role":"member","is_manager":false}})"));
    // That answer gave no session: the service would refuse the refreshes after it.
    server.planFault(PlannedFault::answer(u"api/projects"_s, 200, R"({"projects":[]})"));
    // The refreshes after sign-in are answered here as planned faults, so they succeed without a
    // session cookie.
    server.planFault(PlannedFault::answer(u"api/attendance/today"_s, 200,
                                          R"({"punch":null,"day_minutes":0,"sessions":0,"late":false})"));
    TimeStore& model = world.open();
    wxtest::run(model.signIn(u"ann@x.test"_s, u"pw"_s));
    EXPECT_EQ(model.phase(), TimeStore::Phase::ready);
    EXPECT_EQ(model.user(),
              (tallyworth::TimeUser{u"ann@x.test"_s, u"Ann"_s, u"Q"_s, u"member"_s, false}));
}

TEST_F(SignInAndOut, StartUpCheckWithoutACachedProfileSendsNothing) {
    TimeStore& model = world.open();
    // Requests made while opening are cleared, so only what bootstrap sends is counted.
    server.clearRequests();
    wxtest::run(model.bootstrap());
    EXPECT_TRUE(requestPaths(server).isEmpty());
    EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut);
}

// The first open signs in and caches the profile and projects; the second open starts from that
// cache alone.
TEST_F(SignInAndOut, StartUpCheckConfirmsTheCachedUserAndRefreshes) {
    signIn(world.open());
    TimeStore& model = world.open(); // a later launch: the cached profile makes it ready at once
    EXPECT_EQ(model.phase(), TimeStore::Phase::ready);
    EXPECT_TRUE(model.projects().size() == seeded().projects.size());
    server.clearRequests();

    wxtest::run(model.bootstrap());

    // The check asks "api/me" first; only after it succeeds do the two refreshes follow.
    EXPECT_EQ(requestPaths(server),
              (QStringList{u"api/me"_s, u"api/projects"_s, u"api/attendance/today"_s}));
    EXPECT_EQ(model.phase(), TimeStore::Phase::ready);
    EXPECT_EQ(model.user()->email, seeded().email);
    EXPECT_EQ(model.lastError(), std::nullopt);
}

// The session has ended: the cached user no longer opens the punch screen, at this start
// or the next.
TEST_F(SignInAndOut, StartUpCheckReturnsToSignInOnlyWhenTheServiceRefusesTheSession) {
    signIn(world.open());
    // Clearing the cookies drops the session, so the service refuses the check while the cached
    // profile still says ready.
    modeltest::clearSharedCookies(); // the session is gone: "api/me" answers 401
    TimeStore& model = world.open();
    ASSERT_EQ(model.phase(), TimeStore::Phase::ready);
    server.clearRequests();

    wxtest::run(model.bootstrap());
    EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(model.user(), std::nullopt);
    EXPECT_EQ(world.defaults().data(tallyworth::caches::profileKey), std::nullopt);
    EXPECT_EQ(model.lastError(), u"Session expired \u2014 please sign in again."_s);

    // A further window has no one to check.
    wxtest::run(model.bootstrap());
    EXPECT_EQ(requestPaths(server), (QStringList{u"api/me"_s}));
    // A fresh open reads the cleared profile cache and starts signed out.
    EXPECT_EQ(world.open().phase(), TimeStore::Phase::signedOut);
}

// Each case opens a new model from the cached profile; failures that are not a refusal must leave
// it ready, with no error and no refresh. The case that stops the server is last, and its request
// checks are skipped.
TEST_F(SignInAndOut, StartUpCheckKeepsTheCachedUserOnAnyOtherFailure) {
    signIn(world.open());
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"a storm of 500s",
         [&] { server.planFault(PlannedFault::answer(u"api/me"_s, 500, {}, 4)); }},
        {"an answer that is no user",
         [&] { server.planFault(PlannedFault::answer(u"api/me"_s, 200, "[]")); }},
        {"no service", [&] { server.stop(); }},
    };
    for (const Case& c : cases) {
        c.arrange();
        TimeStore& model = world.open();
        if (server.isRunning())
            server.clearRequests();
        wxtest::run(model.bootstrap());
        EXPECT_EQ(model.phase(), TimeStore::Phase::ready) << c.what;
        EXPECT_EQ(model.lastError(), std::nullopt) << c.what;
        if (server.isRunning()) {
            const QStringList paths = requestPaths(server);
            // A failed check sends neither refresh.
            EXPECT_FALSE(paths.contains(u"api/projects"_s)) << c.what;
            EXPECT_FALSE(paths.contains(u"api/attendance/today"_s)) << c.what;
        }
    }
}

// The clock-in reaches the service, then the clock-out is queued with the server stopped;
// selection, minutes and sessions are recorded to show sign-out leaves them untouched.
TEST_F(SignInAndOut, SignOutWithoutNetworkStillSignsOutLocally) {
    TimeStore& model = world.open();
    signIn(model);
    model.setTask(u"Docs"_s);
    wxtest::run(model.clockIn());
    ASSERT_TRUE(model.openPunch());
    server.stop();
    wxtest::run(model.clockOut()); // queued offline
    ASSERT_EQ(model.queuedCount(), 1);
    const std::optional<qint64> selected = model.selectedProjectID();
    const qint64 minutes = model.dayMinutes();
    const qint64 sessions = model.sessions();

    os::HTTPCookieStorage& cookies = os::HTTPCookieStorage::shared();
    // An unrelated domain's cookie and a dotted service cookie are added; afterwards only "other"
    // may remain, so sign-out removes every service cookie, dotted or not, and nothing else.
    QNetworkCookie other("other", "1");
    other.setDomain(u"example.org"_s);
    other.setPath(u"/"_s);
    cookies.insertCookie(other);
    QNetworkCookie dotted("dotted", "1");
    dotted.setDomain(u".127.0.0.1"_s);
    dotted.setPath(u"/"_s);
    cookies.insertCookie(dotted);
    ASSERT_TRUE(hasServiceCookie());

    wxtest::run(model.signOut());

    EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(model.user(), std::nullopt);
    EXPECT_EQ(model.openPunch(), std::nullopt);
    EXPECT_TRUE(model.projects().isEmpty());
    EXPECT_EQ(world.defaults().data(tallyworth::caches::profileKey), std::nullopt);
    // The profile cache goes but the project list cache stays.
    EXPECT_TRUE(world.defaults().data(tallyworth::caches::projectsKey));
    EXPECT_FALSE(hasServiceCookie());
    const auto left = cookies.cookies();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().name(), QByteArray("other"));
    // The queued punch stays, out of sight until its owner signs in again; today's
    // totals, the form and the error text stay too.
    EXPECT_EQ(model.queuedCount(), 0);
    // The outbox row is still stored even though queuedCount shows 0 while nobody is signed in.
    EXPECT_EQ(modeltest::outboxEntries(world.database()).size(), 1);
    EXPECT_EQ(model.selectedProjectID(), selected);
    EXPECT_EQ(model.task(), u"Docs"_s);
    EXPECT_EQ(model.dayMinutes(), minutes);
    EXPECT_EQ(model.sessions(), sessions);
    EXPECT_EQ(model.lastError(), std::nullopt);
}

// Each start* call returns before its work begins; isBusy still false right after startSignIn
// shows sign-in runs on a later turn of the event loop.
TEST_F(SignInAndOut, TheScreensActionsReturnAtOnceAndRunOnTheNextTurn) {
    TimeStore& model = world.open();
    model.startSignIn(seeded().email, seeded().password);
    EXPECT_FALSE(model.isBusy()); // nothing has started yet
    ASSERT_TRUE(wxtest::waitUntil([&] { return model.isReady() && !model.isBusy(); }));

    model.startBootstrap();
    // The bootstrap started here is seen by its "api/me" request reaching the server.
    ASSERT_TRUE(
        wxtest::waitUntil([&] { return modeltest::countRequests(server, u"api/me"_s) == 1; }));

    model.setTask(u"Docs"_s);
    // startPunch picks its direction from the current state: clocked out it clocks in, clocked in
    // it clocks out.
    model.startPunch(); // clocked out: clocks in
    ASSERT_TRUE(wxtest::waitUntil([&] { return model.openPunch() && !model.isBusy(); }));
    model.startPunch(); // clocked in: clocks out
    ASSERT_TRUE(wxtest::waitUntil([&] { return !model.isClockedIn() && !model.isBusy(); }));
    EXPECT_EQ(modeltest::countRequests(server, u"api/attendance/clock-out"_s), 1);

    model.startSignOut();
    ASSERT_TRUE(wxtest::waitUntil([&] { return model.phase() == TimeStore::Phase::signedOut; }));
    EXPECT_FALSE(hasServiceCookie());
}

namespace {

// An answer asked for under one sign-in that comes after a sign-out (and another sign-in).
struct LateAnswerCase {
    const char* name;
    // The request and the answer that comes late (what the service says, or a failure
    // that is no refusal).
    std::function<QCoro::Task<void>(TimeStore&)> ask;
    // The path of this fault is also the path the test waits on before signing out.
    PlannedFault answer;
    // Signs in as this seeded user after the sign-out; none: stays signed out.
    std::optional<int> signsInAs;
};

void PrintTo(const LateAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

// The answer is held 1500 ms, long enough for the sign-out and any new sign-in in the test to
// finish while the request is still pending.
PlannedFault late(PlannedFault fault) {
    fault.delayMs = 1500;
    return fault;
}

// Adapts bootstrap to the case's ask signature.
QCoro::Task<void> check(TimeStore& model) {
    return model.bootstrap();
}

// Adapts refreshProjects to the case's ask signature.
QCoro::Task<void> loadProjects(TimeStore& model) {
    return model.refreshProjects();
}

// The colleague keeps the demo user's other fields, password included, and differs in e-mail and
// name.
timeservice::SeedUser colleague() {
    timeservice::SeedUser user = timeservice::testing::demoUser();
    user.email = u"lee@tallyworth.test"_s;
    user.name = u"Lee Other"_s;
    return user;
}

class LateAnswer : public ::testing::TestWithParam<LateAnswerCase> {
protected:
    void SetUp() override { modeltest::clearSharedCookies(); }

    // Two seeded users: index 0 is the demo user and index 1 the colleague, which is what
    // signsInAs refers to.
    TestServer server{{timeservice::testing::demoUser(), colleague()}};
    ModelWorld world{server.baseURL()};
};

} // namespace

// The answer tells nothing of the session now, which stays as it is.
TEST_P(LateAnswer, ChangesNothingOnceItsSignInHasEnded) {
    const LateAnswerCase& c = GetParam();
    const timeservice::SeedUser& first = server.users()[0];
    wxtest::run(world.open().signIn(first.email, first.password));
    TimeStore& model = world.open(); // a later launch, ready with the cached user
    ASSERT_EQ(model.phase(), TimeStore::Phase::ready);
    server.planFault(c.answer);
    server.clearRequests();
    // The task is kept, not awaited; the wait below confirms its request reached the server before
    // the sign-out starts.
    QCoro::Task<void> asking = c.ask(model);
    ASSERT_TRUE(modeltest::waitForRequests(server, c.answer.path, 1));

    wxtest::run(model.signOut());
    std::optional<QString> expected;
    if (c.signsInAs) {
        const timeservice::SeedUser& next = server.users()[*c.signsInAs];
        wxtest::run(model.signIn(next.email, next.password));
        expected = next.email;
    }
    // The state and spies are taken after the sign-out and any new sign-in, so only what the late
    // answer does is counted.
    const TimeStore::Phase phase = model.phase();
    const std::optional<QString> error = model.lastError();
    QSignalSpy phaseChanges(&model, &TimeStore::phaseChanged);
    QSignalSpy userChanges(&model, &TimeStore::userChanged);
    QSignalSpy projectChanges(&model, &TimeStore::projectsChanged);
    // Any request the late answer set off, such as a refresh, would show up in this cleared log.
    server.clearRequests();
    wxtest::run(std::move(asking));

    EXPECT_EQ(phaseChanges.count(), 0);
    EXPECT_EQ(userChanges.count(), 0);
    EXPECT_EQ(projectChanges.count(), 0);
    EXPECT_EQ(model.phase(), phase);
    EXPECT_EQ(model.user() ? std::optional(model.user()->email) : std::nullopt, expected);
    EXPECT_EQ(model.lastError(), error);
    EXPECT_TRUE(requestPaths(server).isEmpty()) << "no refresh follows";
    // A new open reads the caches, showing the late answer did not rewrite the stored profile
    // either.
    EXPECT_EQ(world.open().phase(), phase) << "the next start";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LateAnswer,
    ::testing::Values(
        LateAnswerCase{"TheCheckAfterASignOut", check, late(PlannedFault::delay(u"api/me"_s, 0)),
                       std::nullopt},
        LateAnswerCase{"ACheckFailureAfterASignOut", check,
                       late(PlannedFault::answer(u"api/me"_s, 404)), std::nullopt},
        LateAnswerCase{"TheCheckAfterAColleagueSignedIn", check,
                       late(PlannedFault::delay(u"api/me"_s, 0)), 1},
        LateAnswerCase{"TheCheckAfterTheSamePersonSignedInAgain", check,
                       late(PlannedFault::answer(
                           u"api/me"_s, 200,
                           R"({"user":{"email":"old@x.test","name":"Old","org":"Q","role":"member","is_manager":false}})")),
                       0},
        LateAnswerCase{"TheProjectsAfterASignOut", loadProjects,
                       late(PlannedFault::delay(u"api/projects"_s, 0)), std::nullopt}),
    [](const ::testing::TestParamInfo<LateAnswerCase>& info) { return std::string(info.param.name); });

// Sign-out is done when pressed, whatever the service does with the logout; a sign-in
// right after keeps its new session when the logout's answer comes.
TEST_F(SignInAndOut, ASignInWhileTheLogoutHangsKeepsItsNewSession) {
    TimeStore& model = world.open();
    signIn(model);
    // The logout's answer is held 1000 ms; signOut already reports signed out and has no service
    // cookie before its task is awaited.
    server.planFault(PlannedFault::delay(u"api/logout"_s, 1000));
    QCoro::Task<void> signingOut = model.signOut();
    EXPECT_EQ(model.phase(), TimeStore::Phase::signedOut);
    EXPECT_FALSE(hasServiceCookie());

    signIn(model);
    ASSERT_EQ(model.phase(), TimeStore::Phase::ready);
    ASSERT_TRUE(hasServiceCookie());
    // The logout is run to its end after the new sign-in; waiting past the 1000 ms delay shows its
    // answer does not remove the new cookie.
    wxtest::run(std::move(signingOut));
    QTest::qWait(1200); // past the moment the logout's answer was due
    EXPECT_TRUE(hasServiceCookie());
    // A refresh that succeeds with no error shows the service still accepts the new session.
    wxtest::run(model.refreshToday());
    EXPECT_EQ(model.phase(), TimeStore::Phase::ready);
    EXPECT_EQ(model.lastError(), std::nullopt);
}
