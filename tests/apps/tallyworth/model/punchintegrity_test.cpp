// Every punch reaches the service once, in the order it was stamped, for the person who
// stamped it: fault scenarios against the stand-in service and a real outbox, each checked
// on the service's own sessions and on what the model shows.
#include "queuedpunch.h"
#include "signedin.h"

#include "tallyworth/model/punchqueue.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/store/outbox.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using modeltest::countRequests;
using modeltest::WorkSession;
using tallyworth::TimeStore;
using timeservice::testing::PlannedFault;

namespace {

const QString batchPath = u"api/attendance/punch-batch"_s;
const QString clockInPath = u"api/attendance/clock-in"_s;
const QString todayPath = u"api/attendance/today"_s;
const QString clockOutPath = u"api/attendance/clock-out"_s;

class PunchIntegrity : public modeltest::SignedIn {
protected:
    void SetUp() override {
        modeltest::SignedIn::SetUp();
        model().setRetryBackoff(50ms, 200ms);
    }

    // Punches while the service is down: each is queued.
    void punchOffline(const QList<bool>& clockIns) {
        if (server.isRunning())
            server.stop();
        for (bool in : clockIns)
            wxtest::run(in ? model().clockIn() : model().clockOut());
        // A punch behind queued ones starts a replay, which meets the stopped service.
        EXPECT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying(); }));
    }

    // One replay, and any pass it was asked for meanwhile, to its end.
    void replay() {
        wxtest::run(model().replayQueue());
        EXPECT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying(); }));
    }

    QList<wx::PendingMutation> outbox() { return modeltest::outboxEntries(world.database()); }

    // Waits until the model has nothing left to send and has read today's status since.
    bool waitUntilSent() {
        return wxtest::waitUntil([&] {
            return model().queuedCount() == 0 && !model().isRetryScheduled() &&
                   !model().isReplaying() && countRequests(server, batchPath) > 0 &&
                   server.requests().last().path == todayPath;
        });
    }


    QList<WorkSession> sessions() { return modeltest::workSessions(server); }

    // The service holds exactly these sessions of the seeded user (true: still open), none
    // overlapping another.
    void expectSessions(const QList<bool>& open) {
        const QList<WorkSession> held = sessions();
        EXPECT_FALSE(modeltest::haveOverlaps(held));
        ASSERT_EQ(held.size(), open.size());
        for (qsizetype i = 0; i < held.size(); ++i) {
            EXPECT_EQ(held[i].email, seeded().email);
            EXPECT_EQ(!held[i].clockOut, open[i]) << "session " << i;
        }
    }
};

} // namespace

// Service down, network up: the queued clock-in goes out on the retry timer, without a
// network change, and the clock-out that follows is sent online after it.
TEST_F(PunchIntegrity, APunchQueuedWhileTheServiceIsDownGoesOutWhenItReturns) {
    punchOffline({true});
    EXPECT_TRUE(model().isRetryScheduled());
    server.start();
    ASSERT_TRUE(waitUntilSent());
    expectSessions({true});
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_TRUE(model().openPunch());
    EXPECT_EQ(model().queuedOpenEvent(), std::nullopt);

    wxtest::run(model().clockOut());
    expectSessions({false});
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_FALSE(model().isClockedIn());
}

// The app starts again with punches queued and the network already up: they go out at
// start-up, in the order they were stamped.
TEST_F(PunchIntegrity, PunchesQueuedInAnEarlierRunGoOutAtStartUp) {
    punchOffline({true, false, true});
    QStringList stamped;
    for (const auto& entry : outbox())
        stamped.push_back(entry.entityID);
    server.start();
    server.clearRequests();
    world.open();
    world.model().setRetryBackoff(50ms, 200ms);
    world.reportNetwork(true);
    ASSERT_TRUE(waitUntilSent());
    EXPECT_EQ(modeltest::appliedEventIds(server), stamped);
    expectSessions({false, true});
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().queuedCount(), 0);
}

// A new punch never overtakes queued ones: the clock-out waits behind the queued clock-in
// even once the service is back, and reaches the service after it.
TEST_F(PunchIntegrity, ANewPunchWaitsBehindTheQueuedOnes) {
    model().setRetryBackoff(1h, 1h); // only the punch itself may start the replay
    punchOffline({true});
    server.start();
    server.clearRequests();
    wxtest::run(model().clockOut());
    EXPECT_EQ(countRequests(server, u"api/attendance/clock-out"_s), 0);
    ASSERT_TRUE(waitUntilSent());
    QStringList batches;
    for (const auto& request : server.requests())
        if (request.path == batchPath)
            batches.push_back(QString::fromUtf8(request.body));
    ASSERT_EQ(batches.size(), 2);
    EXPECT_TRUE(batches[0].contains(u"\"in\""_s));
    EXPECT_TRUE(batches[1].contains(u"\"out\""_s));
    expectSessions({false});
    EXPECT_FALSE(model().isClockedIn());
}

// The service applies the clock-in but the answer is lost: today's status tells the model
// that it took effect; nothing is queued and the service holds one session.
TEST_F(PunchIntegrity, ALostAnswerIsSettledFromTodaysStatus) {
    PlannedFault lost = PlannedFault::drop(clockInPath);
    lost.applyFirst = true;
    server.planFault(lost);
    wxtest::run(model().clockIn());
    EXPECT_EQ(countRequests(server, clockInPath), 1);
    expectSessions({true});
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_TRUE(outbox().isEmpty());

    wxtest::run(model().clockOut());
    expectSessions({false});
}

// The answer is lost and today's status cannot be read either: the clock-in is queued,
// the clock-out queues behind it; at replay the service knows the copy of the clock-in by
// its event id (a duplicate, delivered) and closes the one session with the clock-out.
TEST_F(PunchIntegrity, ALostAnswerThatCannotBeCheckedIsNeverDoubled) {
    PlannedFault lost = PlannedFault::drop(clockInPath);
    lost.applyFirst = true;
    server.planFault(lost);
    server.planFault(PlannedFault::drop(todayPath, 10));
    model().setRetryBackoff(1h, 1h);
    wxtest::run(model().clockIn());
    EXPECT_EQ(model().queuedCount(), 1);
    EXPECT_TRUE(model().isClockedIn());
    server.clearFaults();
    // The service answers again; the clock-out still queues behind the clock-in, and both
    // go out at once.
    wxtest::run(model().clockOut());
    ASSERT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying() && outbox().isEmpty(); }));

    expectSessions({false});
    EXPECT_FALSE(model().isClockedIn());
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_EQ(model().refusedCount(), 0);
}

// A refused queued clock-in stays on record with the service's reason but no longer keeps
// the user clocked in: the screen follows the service.
TEST_F(PunchIntegrity, ARefusedQueuedClockInNeitherBlocksNorLingers) {
    model().setRetryBackoff(1h, 1h);
    model().setSelectedProjectID(999999); // a project the service does not know
    punchOffline({true});
    server.start();
    replay();

    expectSessions({});
    EXPECT_FALSE(model().isClockedIn());
    EXPECT_EQ(model().queuedOpenEvent(), std::nullopt);
    EXPECT_EQ(model().queuedCount(), 0) << "nothing waits to be sent";
    EXPECT_EQ(model().refusedCount(), 1);
    EXPECT_EQ(model().lastError(), u"1"_s + modeltest::rejectedPunchesText);
    const auto kept = outbox();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(tallyworth::PunchQueue(world.database()).rejectionOf(kept[0].id),
              u"Unknown project."_s);

    // Not sent again, and no obstacle to the next punch, which goes online.
    model().setSelectedProjectID(model().projects().first().id);
    server.clearRequests();
    wxtest::run(model().clockIn());
    EXPECT_EQ(countRequests(server, batchPath), 0);
    EXPECT_EQ(countRequests(server, clockInPath), 1);
    expectSessions({true});
    replay();
    EXPECT_EQ(countRequests(server, batchPath), 0);
}

// Restarted without the service after clocking in online, the app still shows the open
// session it knew; the user clocks out offline and the service closes that session.
TEST_F(PunchIntegrity, ARestartWithoutTheServiceKeepsTheOpenSessionAndClocksOutOffline) {
    wxtest::run(model().clockIn());
    server.stop();
    world.open();
    world.model().setRetryBackoff(50ms, 200ms);
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_TRUE(model().openPunch());
    wxtest::run(model().clockOut());
    EXPECT_EQ(model().queuedCount(), 1);
    EXPECT_FALSE(model().isClockedIn());
    server.start();
    ASSERT_TRUE(waitUntilSent());
    EXPECT_FALSE(model().isClockedIn());
    EXPECT_EQ(model().openPunch(), std::nullopt);
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_EQ(model().refusedCount(), 0);
    expectSessions({false});

    // Today's status rules: a session closed elsewhere is no longer shown after a restart.
    model().setTask(u"Docs"_s);
    wxtest::run(model().clockIn());
    EXPECT_TRUE(model().openPunch());
    const QByteArray cookie = server.signIn(server.users().first());
    EXPECT_EQ(server.send("POST", clockOutPath, "{}", {{"Cookie", cookie}}).status, 200);
    EXPECT_TRUE(world.open().isClockedIn()) << "shown as last known";
    wxtest::run(model().refreshToday());
    EXPECT_FALSE(model().isClockedIn());
    EXPECT_FALSE(world.open().isClockedIn());
}

// Answers that are no verdict on the punch (a busy service, a captive portal's page, an
// empty or cut answer, an answer about another punch) leave the queue waiting, use no
// attempt and are not reported as refusals; the retry timer sends the punches later.
TEST_F(PunchIntegrity, AnswersThatAreNoVerdictLeaveThePunchesWaiting) {
    struct Case {
        const char* what;
        PlannedFault fault;
    };
    PlannedFault otherEvent = PlannedFault::answer(
        batchPath, 200,
        R"({"results":[{"event_id":"00000000-0000-0000-0000-000000000000","status":"applied","punch_id":1}]})");
    PlannedFault portal =
        PlannedFault::answer(batchPath, 200, "<html><body>Sign in to the Wi-Fi</body></html>");
    portal.headers = {{"Content-Type", "text/html"}};
    const std::vector<Case> cases = {
        {"a burst of 503", PlannedFault::answer(batchPath, 503, {}, 8)},
        {"429", PlannedFault::answer(batchPath, 429, {}, 8)},
        {"a portal page", portal},
        {"an empty answer", PlannedFault::answer(batchPath, 200)},
        {"a cut answer", PlannedFault::answer(batchPath, 200, R"({"results":[{"event_)")},
        {"an answer about another punch", otherEvent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model().setRetryBackoff(1h, 1h);
        punchOffline({true, false});
        server.start();
        server.planFault(c.fault);
        replay();
        EXPECT_TRUE(model().isRetryScheduled());
        EXPECT_EQ(model().lastError(), std::nullopt);
        for (const auto& entry : outbox()) {
            EXPECT_EQ(entry.state, wx::PendingMutation::State::pending);
            EXPECT_EQ(entry.attempts, 0);
        }
        server.clearFaults();
        replay();
        EXPECT_TRUE(outbox().isEmpty());
        EXPECT_FALSE(modeltest::haveOverlaps(sessions()));
        EXPECT_FALSE(sessions().isEmpty() || !sessions().last().clockOut);
        EXPECT_FALSE(model().isClockedIn());
    }
    EXPECT_EQ(sessions().size(), qsizetype(cases.size()));
}

// Punches belong to the person who stamped them: kept out of sight and unsent while
// someone else is signed in, and sent under their owner's session once they return.
TEST(PunchOwnership, APunchIsSentOnlyForThePersonWhoStampedIt) {
    modeltest::clearSharedCookies();
    timeservice::SeedUser other = timeservice::testing::demoUser();
    other.email = u"lee@tallyworth.test"_s;
    other.name = u"Lee Other"_s;
    timeservice::testing::TestServer server({timeservice::testing::demoUser(), other});
    const timeservice::SeedUser& first = server.users()[0];
    const timeservice::SeedUser& second = server.users()[1];
    modeltest::ModelWorld world(server.baseURL());
    TimeStore& model = world.open();
    model.setRetryBackoff(50ms, 200ms);

    wxtest::run(model.signIn(first.email, first.password));
    model.setTask(u"Docs"_s);
    server.stop();
    wxtest::run(model.clockIn());
    ASSERT_EQ(model.queuedCount(), 1);
    wxtest::run(model.signOut());
    server.start();

    wxtest::run(model.signIn(second.email, second.password));
    EXPECT_EQ(model.queuedCount(), 0);
    EXPECT_EQ(model.queuedOpenEvent(), std::nullopt);
    EXPECT_FALSE(model.isClockedIn());
    wxtest::run(model.replayQueue());
    EXPECT_TRUE(modeltest::workSessions(server).isEmpty());
    EXPECT_EQ(wx::Outbox(world.database()).pending().size(), 1);

    wxtest::run(model.signOut());
    wxtest::run(model.signIn(first.email, first.password));
    ASSERT_TRUE(wxtest::waitUntil([&] { return model.queuedCount() == 0 && model.openPunch(); }));
    const QList<WorkSession> held = modeltest::workSessions(server);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].email, first.email);
    EXPECT_TRUE(model.isClockedIn());
}

// A sign-out while a punch waits for its answer ends it without a word on the sign-in
// screen.
TEST_F(PunchIntegrity, ASignOutDuringAPunchEndsItQuietly) {
    server.planFault(PlannedFault::delay(clockInPath, 300));
    model().startPunch();
    ASSERT_TRUE(modeltest::waitForRequests(server, clockInPath, 1));
    wxtest::run(model().signOut());
    ASSERT_TRUE(wxtest::waitUntil([&] { return !model().isBusy(); }));
    QTest::qWait(50); // the punch's own follow-up, if any, has run
    EXPECT_EQ(model().phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(model().lastError(), std::nullopt);
}
