// Every punch reaches the service once, in the order it was stamped, for the person who
// stamped it: fault scenarios against the stand-in service and a real outbox, each checked
// on the service's own sessions and on what the model shows.
#include "queuedpunch.h"
#include "signedin.h"

#include "tallyworth/model/caches.h"
#include "tallyworth/model/punchqueue.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/jsoncoding.h"
#include "wexfield/store/outbox.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include <chrono>
#include <ostream>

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

double deviceNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

PlannedFault withRetryAfterZero(PlannedFault fault) {
    fault.headers = {{"Retry-After", "0"}};
    return fault;
}

// An online clock-in that meets no verdict from the service, and what holds the queued
// copy back until the test lets it go.
struct UnjudgedCase {
    std::string name;
    QList<PlannedFault> faults;
    PlannedFault hold;
    // The client's time-out in seconds.
    double timeout = 60;
};

// The replay meets a busy service until the test clears the faults.
PlannedFault busyReplay() {
    return withRetryAfterZero(PlannedFault::answer(batchPath, 503, R"({"error":"busy"})", 1000));
}

std::vector<UnjudgedCase> unjudgedCases() {
    PlannedFault hung = PlannedFault::delay(clockInPath, 60000);
    hung.action = PlannedFault::Action::answer; // and never applied
    PlannedFault proxyPage = PlannedFault::answer(clockInPath, 502, "<html>Bad gateway</html>", 10);
    proxyPage.headers = {{"Content-Type", "text/html"}};
    PlannedFault booked = PlannedFault::drop(clockInPath, 10);
    booked.applyFirst = true;
    const PlannedFault lost = PlannedFault::drop(clockInPath, 10);
    PlannedFault html = PlannedFault::answer(clockInPath, 200, "<html>Welcome</html>", 10);
    html.headers = {{"Content-Type", "text/html"}};
    return {
        {"ClockInAndTodayTimeOut", {hung, PlannedFault::delay(todayPath, 60000)}, busyReplay(), 1},
        {"ProxyPage502", {proxyPage}, busyReplay()},
        {"Service503",
         {withRetryAfterZero(PlannedFault::answer(clockInPath, 503, R"({"error":"busy"})", 10))},
         busyReplay()},
        {"NotTheServicesAnswer", {html}, busyReplay()},
        {"BookedAnswerLostTodayDropped", {booked, PlannedFault::drop(todayPath, 10)}, busyReplay()},
        {"BookedAnswerLostToday503FourTimes",
         {booked, withRetryAfterZero(PlannedFault::answer(todayPath, 503, {}, 4))},
         busyReplay()},
        {"ReplayMeetsADeploys404",
         {lost},
         PlannedFault::answer(batchPath, 404, R"({"error":"Not found."})", 1000)},
        {"ReplayMeets410",
         {lost},
         PlannedFault::answer(batchPath, 410, R"({"error":"Gone."})", 1000)},
        {"ReplayMeets405",
         {lost},
         PlannedFault::answer(batchPath, 405, R"({"error":"Method not allowed."})", 1000)},
    };
}

void PrintTo(const UnjudgedCase& c, std::ostream* out) {
    *out << c.name;
}

class UnjudgedPunch : public PunchIntegrity, public ::testing::WithParamInterface<UnjudgedCase> {};

// Stamped when pressed, before any request; on the service's clock the moment worked.
constexpr double stampSlack = 0.5;

} // namespace

// An online punch that meets no verdict is kept exactly as a punch taken offline: the
// user is clocked in with the pending note and no error, nothing counts as refused, and
// the replay books it once, at the moment it was pressed, whether or not the service had
// already booked it.
TEST_P(UnjudgedPunch, IsKeptAsAnOfflinePunchAndBookedOnceAtThePress) {
    const UnjudgedCase& c = GetParam();
    model().setRetryBackoff(1h, 1h);
    world.setTimeout(c.timeout);
    for (const PlannedFault& fault : c.faults)
        server.planFault(fault);
    server.planFault(c.hold);
    const double pressed = deviceNow();
    wxtest::run(model().clockIn());
    ASSERT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying(); }));
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().queuedCount(), 1);
    EXPECT_EQ(model().refusedCount(), 0);
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_FALSE(model().isBusy());

    server.clearFaults();
    world.setTimeout(60);
    replay();
    expectSessions({true});
    ASSERT_EQ(sessions().size(), 1);
    EXPECT_GE(sessions()[0].clockIn, pressed - 0.01);
    EXPECT_LT(sessions()[0].clockIn, pressed + stampSlack) << "stamped when pressed";
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_TRUE(model().openPunch());
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_EQ(model().refusedCount(), 0);
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_TRUE(outbox().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faults, UnjudgedPunch, ::testing::ValuesIn(unjudgedCases()),
                         [](const auto& info) { return info.param.name; });

// The service's clock runs ten minutes ahead of or behind the device's. An online
// clock-in, a restart without the service, a clock-out and a whole session taken offline,
// then an online clock-in: every session is booked at the moments worked on the
// service's clock, none overlaps, nothing is refused.
class ClockOffset : public PunchIntegrity, public ::testing::WithParamInterface<double> {};

TEST_P(ClockOffset, QueuedPunchesAreStampedOnTheServicesClock) {
    const double shift = GetParam();
    server.shiftClock(shift);
    QList<double> pressed;
    pressed.append(deviceNow());
    wxtest::run(model().clockIn());
    ASSERT_TRUE(model().openPunch());
    server.stop();
    world.open(); // the offset learnt, and the open session, outlive the restart
    world.model().setRetryBackoff(1h, 1h);
    world.model().setTask(u"Docs"_s);
    ASSERT_TRUE(model().isClockedIn());
    for (const bool in : {false, true, false}) {
        pressed.append(deviceNow());
        wxtest::run(in ? model().clockIn() : model().clockOut());
    }
    EXPECT_EQ(model().queuedCount(), 3);
    server.start();
    replay();
    pressed.append(deviceNow());
    wxtest::run(model().clockIn());

    expectSessions({false, false, true});
    const QList<WorkSession> held = sessions();
    ASSERT_EQ(held.size(), 3);
    const QList<double> booked{held[0].clockIn, *held[0].clockOut, held[1].clockIn,
                               *held[1].clockOut, held[2].clockIn};
    for (qsizetype i = 0; i < booked.size(); ++i) {
        EXPECT_GE(booked[i], pressed[i] + shift - stampSlack) << "punch " << i;
        EXPECT_LT(booked[i], pressed[i] + shift + stampSlack) << "punch " << i;
    }
    EXPECT_EQ(model().refusedCount(), 0);
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_TRUE(model().isClockedIn());
}

// Before any online punch the service's Date headers tell its clock, to the second: a
// session queued then is booked at its moments on the service's clock.
TEST_P(ClockOffset, ASessionQueuedBeforeAnyOnlinePunchIsOnTheServicesClock) {
    constexpr double dateSlack = 1.5; // the header's whole second and half an exchange
    const double shift = GetParam();
    server.shiftClock(shift);
    wxtest::run(model().refreshToday());
    ASSERT_TRUE(model().serviceClock().offset());
    server.stop();
    model().setRetryBackoff(1h, 1h);
    QList<double> pressed;
    for (const bool in : {true, false}) {
        pressed.append(deviceNow());
        wxtest::run(in ? model().clockIn() : model().clockOut());
    }
    EXPECT_EQ(model().queuedCount(), 2);
    server.start();
    replay();

    expectSessions({false});
    const QList<WorkSession> held = sessions();
    ASSERT_EQ(held.size(), 1);
    const QList<double> booked{held[0].clockIn, *held[0].clockOut};
    for (qsizetype i = 0; i < booked.size(); ++i) {
        EXPECT_GE(booked[i], pressed[i] + shift - dateSlack) << "punch " << i;
        EXPECT_LT(booked[i], pressed[i] + shift + dateSlack) << "punch " << i;
    }
    EXPECT_EQ(model().refusedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(TenMinutes, ClockOffset, ::testing::Values(600.0, -600.0),
                         [](const auto& info) {
                             return std::string(info.param > 0 ? "ServiceAhead" : "ServiceBehind");
                         });

// The app ends while an online punch waits for its answer: the punch has no verdict, and
// the next start queues it; the replay books it once, at its press.
TEST_F(PunchIntegrity, APunchLeftInFlightWhenTheAppEndsIsQueuedAtTheNextStart) {
    PlannedFault hung = PlannedFault::delay(clockInPath, 60000);
    hung.action = PlannedFault::Action::answer;
    server.planFault(hung);
    world.setTimeout(1);
    const double pressed = deviceNow();
    QCoro::Task<void> punch = model().clockIn();
    ASSERT_TRUE(modeltest::waitForRequests(server, clockInPath, 1));
    world.quit();
    wxtest::run(std::move(punch)); // resumes after the time-out and touches nothing
    server.clearFaults();

    world.open();
    model().setRetryBackoff(1h, 1h);
    EXPECT_EQ(model().queuedCount(), 1);
    EXPECT_TRUE(model().isClockedIn());
    replay();
    expectSessions({true});
    ASSERT_EQ(sessions().size(), 1);
    EXPECT_LT(sessions()[0].clockIn, pressed + stampSlack);
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_EQ(world.open().queuedCount(), 0) << "queued once only";
}

// The app ends after it queued a punch without a verdict and before it cleared the note
// of the punch in flight: the next start finds it queued already and leaves it at that,
// and once it is delivered no later start queues it again.
TEST_F(PunchIntegrity, APunchQueuedJustBeforeTheAppEndedIsNotQueuedAgainFromItsNote) {
    model().setRetryBackoff(1h, 1h);
    punchOffline({true});
    const QList<wx::PendingMutation> queued = outbox();
    ASSERT_EQ(queued.size(), 1);
    const auto event = wx::JSONCoding::decoder().decode<tallyworth::PunchEvent>(*queued[0].payload);
    world.defaults().set(*tallyworth::caches::encodeOwnedPunch({seeded().email.toCaseFolded(), event}),
                         tallyworth::caches::punchInFlightKey);

    world.open();
    model().setRetryBackoff(1h, 1h);
    EXPECT_EQ(model().queuedCount(), 1);
    EXPECT_EQ(world.defaults().data(tallyworth::caches::punchInFlightKey), std::nullopt);
    server.start();
    replay();
    expectSessions({true});
    EXPECT_EQ(world.open().queuedCount(), 0) << "queued once only";
}

// A punch that meets a session the service no longer knows is no verdict on the punch: it
// is kept for its owner, who is sent back to sign in, and goes out once they are back.
TEST_F(PunchIntegrity, APunchAfterTheSessionEndedWaitsForTheNextSignIn) {
    modeltest::clearSharedCookies();
    wxtest::run(model().clockIn());
    EXPECT_EQ(model().phase(), TimeStore::Phase::signedOut);
    expectSessions({});
    wxtest::run(model().signIn(seeded().email, seeded().password));
    ASSERT_TRUE(waitUntilSent());
    expectSessions({true});
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().refusedCount(), 0);
}

// Punches queued within one millisecond keep the order they were queued in, whatever the
// precision of their timestamps.
TEST_F(PunchIntegrity, PunchesQueuedWithinOneMillisecondKeepTheirOrder) {
    const tallyworth::PunchQueue queue(world.database());
    const auto base =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()) +
        std::chrono::microseconds(100);
    QStringList queued;
    for (int i = 0; i < 6; ++i) {
        wx::PendingMutation entry = modeltest::queuedEntry(modeltest::clockOutAt(1000 + i));
        entry.createdAt = base + std::chrono::microseconds(100 * i);
        queue.enqueue(entry, seeded().email.toCaseFolded());
        queued.append(entry.id);
    }
    QStringList planned;
    for (const auto& entry : queue.entriesOf(seeded().email.toCaseFolded()))
        planned.append(entry.id);
    EXPECT_EQ(planned, queued);
}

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

// A press behind punches that wait for the service: once the service answers again, the
// press sends them all at once, however long the retry timer would still wait, also when
// it came during a replay, slow or failing. The new punch
// never overtakes them.
TEST_F(PunchIntegrity, APressBehindWaitingPunchesSendsThemOnceTheServiceIsBack) {
    struct Case {
        const char* name;
        // The replay under way at the press, held this long by the service; none at 0.
        int replayHeldMs;
        // Whether the service then takes the replay's first punch, or drops the connection.
        PlannedFault::Action then = PlannedFault::Action::pass;
    };
    const QList<Case> cases = {{"no replay under way", 0},
                               {"during a slow replay", 1500},
                               {"during a replay that fails", 1500, PlannedFault::Action::drop}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().setRetryBackoff(1h, 1h);
        punchOffline({true});
        ASSERT_TRUE(model().isRetryScheduled());
        server.start();
        server.clearRequests();
        if (c.replayHeldMs > 0) {
            PlannedFault held = PlannedFault::delay(batchPath, c.replayHeldMs);
            held.action = c.then;
            server.planFault(held);
            wxtest::run(model().refreshToday()); // the service answers: the replay starts
            ASSERT_TRUE(modeltest::waitForRequests(server, batchPath, 1));
            ASSERT_TRUE(model().isReplaying());
        }
        wxtest::run(model().clockOut());
        QStringList queued;
        for (const auto& entry : outbox())
            queued.push_back(entry.entityID);
        ASSERT_EQ(queued.size(), 2);

        EXPECT_TRUE(wxtest::waitUntil([&] { return outbox().isEmpty() && !model().isReplaying(); },
                                      5s));
        server.clearFaults();
        EXPECT_EQ(countRequests(server, clockOutPath), 0);
        const QStringList applied = modeltest::appliedEventIds(server);
        EXPECT_EQ(applied.mid(applied.size() - 2), queued);
        EXPECT_FALSE(modeltest::haveOverlaps(sessions()));
        ASSERT_FALSE(sessions().isEmpty());
        EXPECT_TRUE(sessions().last().clockOut);
        EXPECT_FALSE(model().isClockedIn());
        EXPECT_EQ(model().queuedCount(), 0);
        EXPECT_TRUE(model().serviceReachable());
        EXPECT_EQ(model().lastError(), std::nullopt);
    }
    EXPECT_EQ(sessions().size(), qsizetype(cases.size()));
}

// Two presses taken before the event loop turns (a double click, a held key, Return and a
// click on a loaded machine) make one punch, whether it goes online or is queued.
TEST_F(PunchIntegrity, TwoPressesBeforeTheLoopTurnsMakeOnePunch) {
    for (const bool serviceUp : {true, false}) {
        SCOPED_TRACE(serviceUp ? "online" : "offline");
        model().setRetryBackoff(1h, 1h);
        if (!serviceUp)
            server.stop();
        const qsizetype sessionsBefore = sessions().size();
        server.clearRequests();
        QSignalSpy busy(&model(), &TimeStore::isBusyChanged);
        model().startPunch();
        model().startPunch();
        ASSERT_TRUE(wxtest::waitUntil([&] { return busy.count() >= 2 && !model().isBusy(); }));
        // After every exchange the presses began: the service handles one at a time.
        wxtest::run(model().refreshToday());
        EXPECT_TRUE(model().isClockedIn());
        EXPECT_EQ(model().lastError(), std::nullopt);
        EXPECT_EQ(countRequests(server, clockInPath), serviceUp ? 1 : 0);
        EXPECT_EQ(model().queuedCount(), serviceUp ? 0 : 1);
        EXPECT_EQ(outbox().size(), serviceUp ? 0 : 1);

        if (!serviceUp) {
            server.start();
            replay();
        }
        EXPECT_EQ(sessions().size(), sessionsBefore + 1);
        EXPECT_EQ(model().refusedCount(), 0);
        EXPECT_TRUE(outbox().isEmpty());
        wxtest::run(model().clockOut());
        expectSessions(QList<bool>(sessionsBefore + 1, false));
    }
}

// A replay delivers the queued punches and the app ends before today's status could be
// read: the next start, without the service, stands on the last punch sent, not on the
// open punch kept from before it (a clock-out queued while clocked in online, then a
// clock-in queued while clocked out). Today's status then confirms it.
TEST_F(PunchIntegrity, APunchSentButNotYetConfirmedStandsForTheStateAcrossARestart) {
    model().setRetryBackoff(1h, 1h);
    wxtest::run(model().clockIn());
    ASSERT_TRUE(model().openPunch());
    const qint64 project = *model().selectedProjectID();
    const QString task = model().task();
    for (const bool in : {false, true}) {
        SCOPED_TRACE(in ? "clock-in" : "clock-out");
        model().setSelectedProjectID(project);
        model().setTask(task);
        punchOffline({in});
        ASSERT_EQ(model().queuedCount(), 1);
        server.start();
        server.planFault(PlannedFault::drop(todayPath, 10));
        replay();
        ASSERT_TRUE(outbox().isEmpty());
        EXPECT_EQ(model().isClockedIn(), in);
        server.clearFaults();
        server.stop();

        TimeStore& restarted = world.open();
        EXPECT_EQ(restarted.isClockedIn(), in);
        EXPECT_EQ(restarted.queuedCount(), 0);
        EXPECT_EQ(bool(restarted.queuedOpenEvent()), in);
        restarted.setRetryBackoff(1h, 1h);
    }
    server.start();
    wxtest::run(model().refreshToday());
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().queuedOpenEvent(), std::nullopt);
    ASSERT_TRUE(model().openPunch());
    expectSessions({false, true});

    TimeStore& confirmed = world.open();
    EXPECT_EQ(confirmed.queuedOpenEvent(), std::nullopt);
    EXPECT_TRUE(confirmed.openPunch());
}

// The replay keeps the last punch for the next run before it sends it: an app ended once
// the service has it still stands on it, not on the open punch known from before.
TEST_F(PunchIntegrity, TheLastQueuedPunchIsKeptBeforeTheReplaySendsIt) {
    model().setRetryBackoff(1h, 1h);
    punchOffline({true});
    const QList<wx::PendingMutation> queued = outbox();
    ASSERT_EQ(queued.size(), 1);
    const auto event = wx::JSONCoding::decoder().decode<tallyworth::PunchEvent>(*queued[0].payload);
    server.start();
    server.planFault(PlannedFault::delay(batchPath, 1000));
    QCoro::Task<void> replaying = model().replayQueue();
    ASSERT_TRUE(modeltest::waitForRequests(server, batchPath, 1));
    const std::optional<QByteArray> kept =
        world.defaults().data(tallyworth::caches::unconfirmedPunchKey);
    ASSERT_TRUE(kept) << "sent before it was kept";
    const auto owned = tallyworth::caches::decodeOwnedPunch(*kept);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->owner, seeded().email.toCaseFolded());
    EXPECT_EQ(owned->value, event);
    wxtest::run(std::move(replaying));
    expectSessions({true});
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
    // go out in the next replay.
    wxtest::run(model().clockOut());
    wxtest::run(model().replayQueue());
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

// A sign-out while the queue goes out holds the rest back for its owner's next sign-in:
// nothing is refused, no attempt is used up, and the service is not taken for out of
// reach.
TEST_F(PunchIntegrity, ASignOutDuringAReplayHoldsTheRestBack) {
    model().setRetryBackoff(1h, 1h); // only the replay started here sends
    punchOffline({true, false});
    server.start();
    // Long enough for the sign-out to end before the first punch's answer.
    server.planFault(PlannedFault::delay(batchPath, 1000));
    wxtest::run(model().refreshToday()); // the service answers: the replay starts
    ASSERT_TRUE(model().serviceReachable());
    ASSERT_TRUE(modeltest::waitForRequests(server, batchPath, 1));
    wxtest::run(model().signOut());
    ASSERT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying(); }));

    EXPECT_EQ(countRequests(server, batchPath), 1);
    const QList<wx::PendingMutation> left = outbox();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].state, wx::PendingMutation::State::pending);
    EXPECT_EQ(left[0].attempts, 0);
    EXPECT_TRUE(model().serviceReachable());
    EXPECT_EQ(model().lastError(), std::nullopt);
}

// A sign-out while a punch waits for its answer ends it without a word on the sign-in
// screen.
TEST_F(PunchIntegrity, ASignOutDuringAPunchEndsItQuietly) {
    server.planFault(PlannedFault::delay(clockInPath, 300));
    QCoro::Task<void> punch = model().clockIn();
    ASSERT_TRUE(modeltest::waitForRequests(server, clockInPath, 1));
    wxtest::run(model().signOut());
    wxtest::run(std::move(punch)); // the punch and its own follow-up, to their end
    EXPECT_FALSE(model().isBusy());
    EXPECT_EQ(model().phase(), TimeStore::Phase::signedOut);
    EXPECT_EQ(model().lastError(), std::nullopt);
}
