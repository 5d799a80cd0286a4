// A service that answers garbage, storms of 5xx, abusive Retry-After values, silence or
// dropped connections: the model stays usable, shows the right text and queues punches
// where it should, without blocking the main thread.
#include "signedin.h"

#include "tallyworth/model/caches.h"

#include "timeservice/testing/testserver.h"

#include <nlohmann/json.hpp>
#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using modeltest::requestPaths;
using tallyworth::TimeStore;
using timeservice::testing::PlannedFault;

namespace {

// Long enough for an answer on a busy machine, short enough for a test.
constexpr double shortTimeout = 1.0;
// An idempotent request goes again on a new connection when a kept one closes without an
// answer; a fault must outlast such tries to reach the client.
constexpr int connectionTries = 10;
const QString today = u"api/attendance/today"_s;
const QString clockInPath = u"api/attendance/clock-in"_s;
const QString todayPath = u"api/attendance/today"_s;

PlannedFault withRetryAfter(PlannedFault fault, QByteArray value) {
    fault.headers = {{"Retry-After", std::move(value)}};
    return fault;
}

class MisbehavingService : public modeltest::SignedIn {
protected:
    // Runs the operation and counts how often a 10 ms timer fired on the main thread
    // meanwhile.
    int ticksDuring(QCoro::Task<void> operation) {
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        wxtest::run(std::move(operation));
        return ticks;
    }

    // The punch kept pending reaches the service once, and the model shows its session.
    void expectDeliveredOnce() {
        server.clearFaults();
        ASSERT_TRUE(wxtest::waitUntil([&] {
            return model().queuedCount() == 0 && !model().isReplaying() && model().openPunch();
        }));
        EXPECT_EQ(modeltest::workSessionCount(server), 1);
        EXPECT_EQ(model().refusedCount(), 0);
        EXPECT_FALSE(model().isBusy());
    }

    // The clock-in works again once the service behaves.
    void expectUsable() {
        server.clearFaults();
        wxtest::run(model().clockIn());
        EXPECT_TRUE(model().openPunch());
        EXPECT_FALSE(model().isBusy());
    }
};

} // namespace

TEST_F(MisbehavingService, AStormOf5xxEndsAfterTheRetriesWithItsText) {
    server.planFault(PlannedFault::answer(today, 503, "busy", 10));
    wxtest::run(model().refreshToday());
    EXPECT_EQ(model().lastError(), u"retriesExhausted(lastStatus: 503)"_s);
    EXPECT_EQ(modeltest::countRequests(server, today), 4);
    ASSERT_EQ(world.waits().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_GE(world.waits()[i], 0);
        EXPECT_LE(world.waits()[i], 0.5 * (1 << i));
    }
    // A punch is never retried: one 503 is its answer, and no verdict on it. It is kept as
    // a punch taken offline and goes out with the replay.
    server.clearFaults();
    server.planFault(PlannedFault::answer(clockInPath, 503, "busy", 10));
    wxtest::run(model().clockIn());
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_EQ(modeltest::countRequests(server, clockInPath), 1);
    EXPECT_TRUE(model().isClockedIn());
    expectDeliveredOnce();
}

TEST_F(MisbehavingService, RetryAfterNeverMakesTheClientWaitBeyondItsCap) {
    struct Case {
        QByteArray retryAfter;
        double lowest, highest;
    };
    const std::vector<Case> cases = {
        {"1000000000", 30, 30}, {"inf", 30, 30}, {"-5", 0, 0}, {"soon", 0, 0.5}, {"2.5", 2.5, 2.5},
    };
    for (const Case& c : cases) {
        const qsizetype before = world.waits().size();
        server.planFault(
            withRetryAfter(PlannedFault::answer(u"api/projects"_s, 429, {}, 1), c.retryAfter));
        wxtest::run(model().refreshProjects());
        ASSERT_EQ(world.waits().size(), before + 1) << c.retryAfter.toStdString();
        EXPECT_GE(world.waits().last(), c.lowest) << c.retryAfter.toStdString();
        EXPECT_LE(world.waits().last(), c.highest) << c.retryAfter.toStdString();
        EXPECT_FALSE(model().projects().isEmpty());
    }
    EXPECT_EQ(model().lastError(), std::nullopt);
}

// The stand-in applies the clock-in before it falls silent; the check of today's status
// that follows falls silent too, so the model cannot tell and queues the punch.
TEST_F(MisbehavingService, ASilentServiceTimesOutAndThePunchIsQueuedWithoutBlocking) {
    server.planFault(PlannedFault::delay(clockInPath, 60000));
    server.planFault(PlannedFault::delay(todayPath, 60000));
    world.setTimeout(shortTimeout);
    const int ticks = ticksDuring(model().clockIn());
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_EQ(model().queuedCount(), 1);
    EXPECT_TRUE(model().queuedOpenEvent());
    EXPECT_FALSE(model().isBusy());
    // One look at today (unanswered) and nothing more.
    EXPECT_EQ(requestPaths(server), (QStringList{clockInPath, todayPath}));
}

// A clock-in whose answer never comes but which the service applied is learnt from
// today's status: nothing is queued and the user is clocked in once.
TEST_F(MisbehavingService, ASilentServiceThatAppliedThePunchIsNotAskedTwice) {
    server.planFault(PlannedFault::delay(clockInPath, 60000));
    world.setTimeout(shortTimeout);
    wxtest::run(model().clockIn());
    EXPECT_EQ(model().queuedCount(), 0);
    EXPECT_TRUE(model().openPunch());
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_EQ(modeltest::workSessionCount(server), 1);
}

// A punch is what the form held at the press. The form is edited while the clock-in hangs
// and today's status cannot be read either: the queued copy is the punch sent (its event
// id, project and task), the service books it, and the edit waits for the next press.
TEST_F(MisbehavingService, AnEditWhileThePunchHangsIsForTheNextPress) {
    model().setRetryBackoff(std::chrono::hours(1), std::chrono::hours(1));
    PlannedFault hung = PlannedFault::delay(clockInPath, 60000);
    hung.action = PlannedFault::Action::answer; // and never applied
    server.planFault(hung);
    server.planFault(PlannedFault::delay(todayPath, 60000));
    world.setTimeout(shortTimeout);
    const qint64 pressed = *model().selectedProjectID();
    const qint64 edited = model().projects().last().id;
    ASSERT_NE(pressed, edited);
    model().setTask(u" Pressed task "_s);
    QCoro::Task<void> punch = model().clockIn();
    ASSERT_TRUE(modeltest::waitForRequests(server, clockInPath, 1));
    ASSERT_TRUE(model().isBusy());
    model().setSelectedProjectID(edited);
    model().setTask(u""_s);
    wxtest::run(std::move(punch));

    ASSERT_TRUE(model().queuedOpenEvent());
    const tallyworth::PunchEvent queued = *model().queuedOpenEvent();
    EXPECT_EQ(queued.projectId, pressed);
    EXPECT_EQ(queued.task, u"Pressed task"_s);
    const nlohmann::json sent = nlohmann::json::parse(server.requests().first().body.toStdString());
    EXPECT_EQ(sent, (nlohmann::json{{"project_id", pressed},
                                    {"task", "Pressed task"},
                                    {"event_id", queued.eventId.toStdString()}}));
    EXPECT_EQ(model().task(), u""_s);
    EXPECT_EQ(model().selectedProjectID(), edited);

    server.clearFaults();
    world.setTimeout(60);
    wxtest::run(model().replayQueue());
    ASSERT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying(); }));
    EXPECT_EQ(modeltest::appliedEventIds(server), QStringList{queued.eventId});
    EXPECT_EQ(model().refusedCount(), 0);
    EXPECT_EQ(model().queuedCount(), 0);
    ASSERT_TRUE(model().openPunch());
    EXPECT_EQ(model().openPunch()->projectId, pressed);
    EXPECT_EQ(model().openPunch()->task, u"Pressed task"_s);
}

TEST_F(MisbehavingService, ABrokenConnectionQueuesThePunch) {
    // Closed without an answer, or after bytes that are no HTTP: the connection was lost.
    for (const PlannedFault& fault : {PlannedFault::drop(clockInPath, connectionTries),
                                      PlannedFault::garbage(clockInPath, connectionTries)}) {
        server.clearFaults();
        server.planFault(fault);
        const qint64 queued = model().queuedCount();
        wxtest::run(model().clockIn());
        EXPECT_EQ(model().lastError(), std::nullopt);
        EXPECT_EQ(model().queuedCount(), queued + 1);
        EXPECT_TRUE(model().isClockedIn());
        EXPECT_FALSE(model().isBusy());
    }
}

// An answer that is not the service's punch says nothing about the punch: it is kept
// as a punch taken offline. A status that cannot be read is shown.
TEST_F(MisbehavingService, AnAnswerThatIsNoPunchKeepsThePunchPending) {
    server.planFault(PlannedFault::answer(clockInPath, 200, R"({"punch":{"id":"seven"}})"));
    wxtest::run(model().clockIn());
    EXPECT_EQ(model().lastError(), std::nullopt);
    EXPECT_TRUE(model().isClockedIn());
    EXPECT_EQ(requestPaths(server).mid(0, 2), (QStringList{clockInPath, today}));
    expectDeliveredOnce();

    server.planFault(PlannedFault::answer(today, 200, R"({"day_minutes":"many","sessions":1})"));
    wxtest::run(model().refreshToday());
    ASSERT_TRUE(model().lastError());
    EXPECT_TRUE(model().lastError()->startsWith(u"decoding(description: "_s))
        << model().lastError()->toStdString();
}

// The model goes while a sign-in waits for its answer; the answer, a success, arrives
// afterwards and changes nothing: the profile is not cached again.
TEST_F(MisbehavingService, TheModelMayGoWhileARequestWaits) {
    const QString login = u"api/login"_s;
    server.planFault(PlannedFault::delay(login, 1000));
    QCoro::Task<void> signIn = model().signIn(seeded().email, seeded().password);
    ASSERT_TRUE(modeltest::waitForRequests(server, login, 1));
    world.quit();
    world.defaults().removeObject(tallyworth::caches::profileKey);
    wxtest::run(std::move(signIn));
    EXPECT_EQ(world.defaults().data(tallyworth::caches::profileKey), std::nullopt);
}
