// The reachability loop: following the network, and replaying the offline queue when it
// comes back.
#include "queuedpunch.h"
#include "signedin.h"

#include "tallyworth/model/caches.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/store/outbox.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using modeltest::countRequests;
using modeltest::requestPaths;
using tallyworth::TimeStore;

namespace {

const QString today = u"api/attendance/today"_s;

class Replay : public modeltest::SignedIn {
protected:
    // Punches with the service stopped; each is queued.
    QStringList queueOffline(const QList<bool>& clockIns) {
        if (server.isRunning())
            server.stop();
        for (bool in : clockIns)
            wxtest::run(in ? model().clockIn() : model().clockOut());
        // A punch behind queued ones starts a replay, which meets the stopped service.
        EXPECT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying(); }));
        QStringList ids;
        for (const auto& entry : wx::Outbox(world.database()).pending())
            ids.push_back(entry.entityID);
        return ids;
    }

    // Reports the network down and up again and waits for the follow-up to end. The
    // loop takes one state at a time, so once a last "offline" is recorded, the
    // follow-up of "online" (replay and refreshes) has ended. The model is left offline.
    void reconnect() {
        QSignalSpy changes(&model(), &TimeStore::networkStateChanged);
        const int expected = model().isOnline() ? 3 : 2;
        world.reportNetwork(false);
        world.reportNetwork(true);
        world.reportNetwork(false);
        ASSERT_TRUE(wxtest::waitUntil([&] { return changes.count() == expected; }));
        // A replay that was already running (the start-up one) took the trigger over.
        ASSERT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying(); }));
    }
};

} // namespace

TEST_F(Replay, BringsEveryQueuedPunchToTheServiceOnceAfterARestart) {
    const QStringList queued = queueOffline({true, false, true});
    ASSERT_EQ(queued.size(), 3);
    world.open(); // the app restarts with its queue
    model().setRetryBackoff(std::chrono::hours(1), std::chrono::hours(1));
    ASSERT_EQ(model().queuedCount(), 3);
    ASSERT_TRUE(model().queuedOpenEvent());
    const double lastClockIn = model().queuedOpenEvent()->at;

    // The start-up replay finds the service down: the queue stays, the retry timer waits.
    ASSERT_TRUE(wxtest::waitUntil([&] { return model().isRetryScheduled() && !model().isReplaying(); }));
    EXPECT_EQ(model().queuedCount(), 3);
    server.start();
    server.clearRequests();
    reconnect();

    EXPECT_EQ(modeltest::appliedEventIds(server), queued);
    EXPECT_EQ(modeltest::workSessionCount(server), 2);
    EXPECT_EQ(countRequests(server, u"api/attendance/punch-batch"_s), 3);
    for (const auto& request : server.requests()) {
        if (request.path == u"api/attendance/punch-batch"_s) {
            EXPECT_TRUE(request.idempotencyKey && queued.contains(*request.idempotencyKey));
        }
    }
    EXPECT_TRUE(wx::Outbox(world.database()).pending().isEmpty());
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_EQ(model().queuedOpenEvent(), std::nullopt);
    EXPECT_EQ(world.defaults().data(tallyworth::caches::queuedOpenKey), std::nullopt);
    EXPECT_EQ(model().lastError(), std::nullopt);
    // The service's open punch now carries the clock: the last queued clock-in.
    ASSERT_TRUE(model().openPunch());
    EXPECT_NEAR(model().openPunch()->clockIn, lastClockIn, 1e-3);
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(requestPaths(server).mid(3), (QStringList{today, u"api/projects"_s, today}));

    // Once sent, a punch is not sent again.
    reconnect();
    EXPECT_EQ(countRequests(server, u"api/attendance/punch-batch"_s), 3);
    EXPECT_EQ(modeltest::appliedEventIds(server), queued);
}

// A replay held by a service that does not answer ends at one time-out: the network's
// return meanwhile leaves the rest to the retry timer instead of a second wait.
TEST_F(Replay, ATriggerDuringAStuckReplayDoesNotAddASecondTimeOut) {
    const QString batch = u"api/attendance/punch-batch"_s;
    queueOffline({true});
    server.start();
    server.planFault(timeservice::testing::PlannedFault::delay(batch, 60000));
    server.clearRequests();
    world.setTimeout(0.5);
    world.open(); // the start-up replay is held
    model().setRetryBackoff(std::chrono::hours(1), std::chrono::hours(1));
    ASSERT_TRUE(wxtest::waitUntil([&] { return countRequests(server, batch) == 1; }));
    ASSERT_TRUE(model().isReplaying());
    reconnect();

    EXPECT_TRUE(model().isRetryScheduled());
    EXPECT_EQ(countRequests(server, batch), 1);
    EXPECT_EQ(model().queuedCount(), 1);
}

TEST_F(Replay, RefusedPunchesAreReportedOnceAndKeptWithoutBeingSentAgain) {
    // The second and third clock-in find the first one open at the service.
    const QStringList queued = queueOffline({true, true, true});
    server.start();
    reconnect();

    EXPECT_EQ(modeltest::appliedEventIds(server), queued.mid(0, 1));
    EXPECT_EQ(model().lastError(), u"2"_s + modeltest::rejectedPunchesText);
    EXPECT_EQ(model().queuedCount(), 0) << "refused punches are not waiting";
    EXPECT_EQ(model().refusedCount(), 2);
    // The refused clock-ins stand for nothing: the service's open session does.
    EXPECT_EQ(model().queuedOpenEvent(), std::nullopt);
    EXPECT_EQ(world.defaults().data(tallyworth::caches::queuedOpenKey), std::nullopt);
    EXPECT_TRUE(model().openPunch());
    EXPECT_TRUE(model().isClockedIn());
    const QList<wx::PendingMutation> failed = wx::Outbox(world.database()).pending();
    ASSERT_EQ(failed.size(), 2);
    for (const auto& entry : failed) {
        EXPECT_EQ(entry.state, wx::PendingMutation::State::failed);
        EXPECT_EQ(entry.attempts, 1);
    }

    model().setLastError(std::nullopt);
    server.clearRequests();
    reconnect();
    EXPECT_EQ(countRequests(server, u"api/attendance/punch-batch"_s), 0);
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_EQ(model().refusedCount(), 2);
    EXPECT_EQ(world.open().refusedCount(), 2) << "counted again after a restart";
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_EQ(wx::Outbox(world.database()).pending().first().attempts, 1);
}

TEST_F(Replay, PunchesLeftInFlightByAnEndedAppAreCountedAndSent) {
    // A replay took both punches and the app ended before it could send them. The
    // clock-out ended the queued clock-in, so only the outbox knows about them.
    const QStringList queued = queueOffline({true, false});
    QStringList entryIds;
    for (const auto& entry : wx::Outbox(world.database()).pending())
        entryIds.push_back(entry.id);
    wx::Outbox(world.database()).markInFlight(entryIds);

    world.open();
    EXPECT_EQ(model().queuedCount(), 2);
    EXPECT_EQ(model().queuedOpenEvent(), std::nullopt);
    server.start();
    reconnect();
    EXPECT_EQ(modeltest::appliedEventIds(server), queued);
    EXPECT_EQ(model().queuedCount(), 0);
}

TEST_F(Replay, AReconnectWithNothingQueuedOnlyRefreshes) {
    server.clearRequests();
    reconnect();
    EXPECT_EQ(requestPaths(server), (QStringList{u"api/projects"_s, today}));
}

TEST_F(Replay, ANetworkThatStaysDownLeavesTheQueueAlone) {
    queueOffline({true});
    QSignalSpy errors(&model(), &TimeStore::lastErrorChanged);
    reconnect(); // the network is back, the service is not: the punch waits, nothing is shown
    EXPECT_EQ(model().queuedCount(), 1);
    EXPECT_TRUE(model().queuedOpenEvent());
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_EQ(wx::Outbox(world.database()).pending().first().state,
              wx::PendingMutation::State::pending);
}

TEST_F(Replay, SignedOutTheNetworkIsOnlyRecorded) {
    wxtest::run(model().signOut());
    server.clearRequests();
    QSignalSpy changes(&model(), &TimeStore::networkStateChanged);
    world.reportNetwork(true); // the same state as the initial one: nobody is told
    world.reportNetwork(false);
    world.reportNetwork(true, true);
    world.reportNetwork(true, false);
    ASSERT_TRUE(wxtest::waitUntil([&] { return changes.count() == 3; }));
    EXPECT_EQ(model().networkState(), wx::NetworkState::online(false, false));
    EXPECT_TRUE(requestPaths(server).isEmpty());
}

TEST_F(Replay, TheLoopEndsWithTheModel) {
    world.close();
    EXPECT_TRUE(world.isNetworkCancelled());
}
