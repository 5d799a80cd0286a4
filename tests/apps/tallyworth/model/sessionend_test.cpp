// A session the service has forgotten (it expired overnight, or was signed out elsewhere),
// met on any path: the model returns to sign-in with one sentence, keeps every punch
// pressed or queued for its owner, and sends them once, in order, when that person signs
// in again; never under a colleague's session. Checked on the service's own records and
// on what the model shows.
#include "modelworld.h"
#include "servicelog.h"

#include "tallyworth/api/punchevent.h"
#include "tallyworth/model/caches.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/jsoncoding.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using modeltest::ModelWorld;
using tallyworth::TimeStore;
using timeservice::testing::TestServer;

namespace {

const QString sessionEnded = u"Session expired \u2014 please sign in again."_s;

timeservice::SeedUser colleague() {
    timeservice::SeedUser user = timeservice::testing::demoUser();
    user.email = u"lee@tallyworth.test"_s;
    user.name = u"Lee Other"_s;
    return user;
}

class SessionEnd;

struct EndCase {
    const char* name;
    // Punched with the service down before it forgets the session (true: a clock-in).
    QList<bool> queuedBefore;
    // What meets the forgotten session.
    std::function<void(SessionEnd&)> meet;
    // The punches kept for the owner afterwards, in order: the queued ones, then the one
    // pressed, if any.
    QList<bool> kept;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionEnd : public ::testing::TestWithParam<EndCase> {
public:
    TimeStore& model() { return world.model(); }
    TimeStore& reopen() {
        world.open();
        model().setRetryBackoff(1h, 1h); // only the triggers of each case replay
        return model();
    }
    void settle() {
        ASSERT_TRUE(wxtest::waitUntil(
            [&] { return !model().isReplaying() && !model().isBusy(); }));
    }
    void signIn(const timeservice::SeedUser& user) {
        wxtest::run(model().signIn(user.email, user.password));
        ASSERT_EQ(model().phase(), TimeStore::Phase::ready);
        settle();
    }

    // The last exchange does not reach the service, which is back right after: only an
    // answer of the service makes it reachable again.
    void loseTheService() {
        server.stop();
        wxtest::run(model().refreshToday());
        server.start();
        ASSERT_FALSE(model().serviceReachable());
    }

    TestServer server{{timeservice::testing::demoUser(), colleague()}};
    const timeservice::SeedUser& owner = server.users()[0];
    const timeservice::SeedUser& other = server.users()[1];
    ModelWorld world{server.baseURL()};

protected:
    void SetUp() override {
        modeltest::clearSharedCookies();
        reopen();
        signIn(owner);
        model().setTask(u"Docs"_s);
    }

    void punchOffline(const QList<bool>& clockIns) {
        server.stop();
        for (bool in : clockIns) {
            wxtest::run(in ? model().clockIn() : model().clockOut());
            settle();
        }
        server.start();
    }

    QList<bool> directionsOf(const QList<wx::PendingMutation>& entries) {
        QList<bool> clockIns;
        for (const auto& entry : entries)
            clockIns.push_back(
                wx::JSONCoding::decoder().decode<tallyworth::PunchEvent>(*entry.payload).direction ==
                u"in"_s);
        return clockIns;
    }
};

const EndCase endCases[] = {
    {"ARefreshOfToday", {}, [](SessionEnd& t) { wxtest::run(t.model().refreshToday()); }, {}},
    {"TheProjectList", {}, [](SessionEnd& t) { wxtest::run(t.model().refreshProjects()); }, {}},
    {"AnOnlinePunch", {}, [](SessionEnd& t) { wxtest::run(t.model().clockIn()); }, {true}},
    // The press queues behind the waiting punch; the retry the service's absence armed
    // takes both, and meets the refusal.
    {"APressWithAPunchWaitingAndItsRetry",
     {true},
     [](SessionEnd& t) {
         wxtest::run(t.model().clockOut());
         ASSERT_EQ(t.model().queuedCount(), 2);
         wxtest::run(t.model().replayQueue());
     },
     {true, false}},
    {"AReplayWhenTheNetworkReturns",
     {true},
     [](SessionEnd& t) {
         t.world.reportNetwork(false);
         t.world.reportNetwork(true);
         ASSERT_TRUE(wxtest::waitUntil([&] { return !t.model().isReady(); }));
     },
     {true}},
    {"TheStartUpCheck",
     {true},
     [](SessionEnd& t) {
         t.reopen(); // a new start, which has not met the service yet
         t.loseTheService();
         wxtest::run(t.model().bootstrap());
     },
     {true}},
};

} // namespace

TEST_P(SessionEnd, EndsTheSessionAndSendsItsPunchesOnceWhenItsOwnerIsBack) {
    const EndCase& c = GetParam();
    if (!c.queuedBefore.isEmpty())
        punchOffline(c.queuedBefore);
    modeltest::forgetServiceSessions(server);
    loseTheService();

    c.meet(*this);
    settle();

    EXPECT_EQ(model().phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(model().lastError(), sessionEnded);
    EXPECT_EQ(model().user(), std::nullopt);
    EXPECT_EQ(world.defaults().data(tallyworth::caches::profileKey), std::nullopt);
    EXPECT_TRUE(model().serviceReachable()) << "the service answered, if only to refuse";
    EXPECT_FALSE(model().isRetryScheduled());
    const QList<wx::PendingMutation> kept = modeltest::outboxEntries(world.database());
    EXPECT_EQ(directionsOf(kept), c.kept);
    for (const auto& entry : kept) {
        EXPECT_EQ(entry.state, wx::PendingMutation::State::pending);
        EXPECT_EQ(entry.attempts, 0);
    }
    EXPECT_TRUE(modeltest::workSessions(server).isEmpty());

    // A colleague at the same desk gets none of them.
    signIn(other);
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_FALSE(model().isClockedIn());
    wxtest::run(model().replayQueue());
    EXPECT_TRUE(modeltest::workSessions(server).isEmpty());
    EXPECT_EQ(modeltest::outboxEntries(world.database()).size(), kept.size());
    wxtest::run(model().signOut());

    // Their owner's: once each, in the order they were pressed.
    signIn(owner);
    ASSERT_TRUE(wxtest::waitUntil([&] {
        return modeltest::outboxEntries(world.database()).isEmpty() && !model().isReplaying();
    }));
    QStringList keptIds;
    for (const auto& entry : kept)
        keptIds.push_back(entry.entityID);
    EXPECT_EQ(modeltest::appliedEventIds(server), keptIds);
    const QList<modeltest::WorkSession> held = modeltest::workSessions(server);
    EXPECT_EQ(held.size(), c.kept.count(true));
    for (const auto& session : held)
        EXPECT_EQ(session.email, owner.email);
    const bool clockedIn = !c.kept.isEmpty() && c.kept.last();
    EXPECT_TRUE(wxtest::waitUntil([&] { return model().isClockedIn() == clockedIn; }));
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_EQ(model().lastError(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Paths, SessionEnd, ::testing::ValuesIn(endCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });
