// A working day as the model shows it, checked against the service's own records: booked
// sessions shown through a restart without the service, a whole session queued offline,
// and a colleague signing in at the same desk between two of one person's punches.
#include "signedin.h"

#include "tallyworth/api/punchevent.h"
#include "tallyworth/model/caches.h"

#include "timeservice/testing/testserver.h"
#include "wexfield/core/date.h"
#include "wexfield/core/jsoncoding.h"

#include <wxtest/async.h>

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using modeltest::WorkSession;
using timeservice::testing::PlannedFault;
using tallyworth::PunchEvent;
using tallyworth::TimeStore;

namespace {

class WorkDay : public modeltest::SignedIn {
protected:
    void SetUp() override {
        modeltest::SignedIn::SetUp();
        model().setRetryBackoff(1h, 1h); // only the replays the test starts send
    }

    // Restarts the app on the same installation; the task field starts empty, as in the app.
    TimeStore& restart() {
        TimeStore& restarted = world.open();
        restarted.setRetryBackoff(1h, 1h);
        return restarted;
    }

    // A closed session of ten minutes on the service's clock, which then catches up with
    // the device's.
    void bookTenMinutes() {
        server.shiftClock(-600);
        wxtest::run(model().clockIn());
        server.shiftClock(0);
        wxtest::run(model().clockOut());
        ASSERT_EQ(modeltest::bookedMinutes(server, seeded().email), 10);
    }

    void replay() {
        wxtest::run(model().replayQueue());
        ASSERT_TRUE(wxtest::waitUntil([&] { return !model().isReplaying(); }));
    }

    // The punches queued, in order.
    QList<PunchEvent> queued() {
        QList<PunchEvent> punches;
        for (const auto& entry : modeltest::outboxEntries(world.database()))
            punches.append(wx::JSONCoding::decoder().decode<PunchEvent>(*entry.payload));
        return punches;
    }

    // What the model shows of today.
    struct Shown {
        bool clockedIn = false;
        std::optional<double> since;
        std::optional<QString> task;
        qint64 dayMinutes = 0;
        qint64 sessions = 0;
    };
    static Shown shown(const TimeStore& model) {
        const std::optional<tallyworth::ServerPunch> open = model.openPunch();
        return {model.isClockedIn(), open ? std::optional(open->clockIn) : std::nullopt,
                open ? open->task : std::nullopt, model.dayMinutes(), model.sessions()};
    }
    static void expectShown(const TimeStore& model, const Shown& expected) {
        const Shown now = shown(model);
        EXPECT_EQ(now.clockedIn, expected.clockedIn);
        ASSERT_EQ(bool(now.since), bool(expected.since));
        if (now.since) { // as stamped, to the millisecond
            EXPECT_NEAR(*now.since, *expected.since, 1e-3);
        }
        EXPECT_EQ(now.task, expected.task);
        EXPECT_EQ(now.dayMinutes, expected.dayMinutes);
        EXPECT_EQ(now.sessions, expected.sessions);
    }
};

} // namespace

// Two sessions booked, each ten minutes on the service's clock, and a third one open: the
// app starts again with the service down and shows the day as the service last told it.
// A sign-out shows no open session; the day stays kept for the next sign-in, and the
// service, back, tells the same day.
TEST_F(WorkDay, ARestartWithoutTheServiceShowsTheDayAsLastKnown) {
    double shift = 0;
    for (int session = 0; session < 2; ++session) {
        wxtest::run(model().clockIn());
        server.shiftClock(shift += 600);
        wxtest::run(model().clockOut());
    }
    wxtest::run(model().clockIn());
    const QList<WorkSession> booked = modeltest::workSessions(server);
    ASSERT_EQ(booked.size(), 3);
    EXPECT_NEAR(*booked[1].clockOut - booked[1].clockIn, 600, 1);
    const Shown day{true, booked[2].clockIn, u"Docs"_s, 20, 3};
    expectShown(model(), day);

    server.stop();
    expectShown(restart(), day);
    wxtest::run(model().signOut());
    EXPECT_FALSE(model().isClockedIn());
    EXPECT_EQ(restart().openPunch(), std::nullopt);

    // Signed in again while today's status does not come: the day shown is the one kept.
    server.start();
    server.planFault(PlannedFault::drop(u"api/attendance/today"_s, 10));
    wxtest::run(model().signIn(seeded().email, seeded().password));
    ASSERT_EQ(model().phase(), TimeStore::Phase::ready);
    ASSERT_GE(modeltest::countRequests(server, u"api/attendance/today"_s), 1);
    expectShown(model(), day);

    server.clearFaults();
    wxtest::run(model().refreshToday());
    expectShown(model(), day);
}

// On shift online; the service goes away; the user clocks out, takes a break, types another
// task and clocks in. The model shows the new session (its task and start), counts the
// break as no work and the new session as one more, also after a restart; the service
// books exactly that once the punches reach it.
TEST_F(WorkDay, AWholeSessionQueuedOfflineIsWhatTheModelShows) {
    bookTenMinutes();
    model().setTask(u"Write the manual"_s);
    wxtest::run(model().clockIn());
    ASSERT_TRUE(model().openPunch());
    const double onlineSince = model().openPunch()->clockIn;
    // As the service has them: the session that is open counts, its minutes do not yet.
    const qint64 booked = modeltest::bookedMinutes(server, seeded().email);
    ASSERT_EQ(booked, 10);
    const qint64 sessionsBefore = modeltest::workSessions(server).size();
    ASSERT_EQ(sessionsBefore, 2);

    server.stop();
    wxtest::run(model().clockOut());
    QThread::msleep(300); // the break
    model().setTask(u"Ops offline task"_s);
    wxtest::run(model().clockIn());
    const QList<PunchEvent> punches = queued();
    ASSERT_EQ(punches.size(), 2);
    const PunchEvent& out = punches[0];
    const PunchEvent& in = punches[1];
    ASSERT_GE(in.at - out.at, 0.25);

    const Shown offline{true, in.at, u"Ops offline task"_s, booked, sessionsBefore + 1};
    expectShown(model(), offline);
    // What is worked beyond the booked minutes: the session the clock-out closed and the
    // running one.
    const auto unbooked = [&](const TimeStore& shownBy) {
        const wx::Date now = std::chrono::system_clock::now();
        return shownBy.workedToday(now) -
               ((out.at - onlineSince) + (wx::secondsSince1970(now) - in.at));
    };
    EXPECT_NEAR(unbooked(model()), booked * 60.0, 1e-3);
    expectShown(restart(), offline);
    EXPECT_NEAR(unbooked(model()), booked * 60.0, 1e-3);

    server.start();
    replay();
    const QList<WorkSession> sessions = modeltest::workSessions(server);
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_NEAR(*sessions[1].clockOut, out.at, 1e-3);
    EXPECT_NEAR(sessions[2].clockIn, in.at, 1e-3);
    EXPECT_FALSE(sessions[2].clockOut);
    expectShown(model(), offline);
    EXPECT_EQ(model().openPunch()->id, sessions[2].id) << "the service's own punch now";
    EXPECT_EQ(model().refusedCount(), 0);
}

namespace {

// Yesterday's booked minutes and sessions are not today's; only the open session carries
// over. Punches pressed offline past midnight count from none, in the model and after a
// restart.
struct MidnightCase {
    const char* name;
    QList<bool> pressedAfter; // true: a clock-in
    bool clockedIn;
    qint64 sessions;
};

void PrintTo(const MidnightCase& c, std::ostream* out) {
    *out << c.name;
}

class PastMidnight : public WorkDay, public ::testing::WithParamInterface<MidnightCase> {};

} // namespace

TEST_P(PastMidnight, ADayKeptBeforeMidnightStartsTheNextFromTheOpenSession) {
    const MidnightCase& c = GetParam();
    const QDate today = QDate::currentDate();
    world.setToday(today);
    bookTenMinutes();
    wxtest::run(model().clockIn());
    ASSERT_EQ(model().dayMinutes(), modeltest::bookedMinutes(server, seeded().email));
    ASSERT_EQ(model().sessions(), modeltest::workSessions(server).size());
    ASSERT_GT(model().dayMinutes(), 0);
    server.stop();

    world.setToday(today.addDays(1));
    for (bool in : c.pressedAfter)
        wxtest::run(in ? model().clockIn() : model().clockOut());
    ASSERT_EQ(queued().size(), c.pressedAfter.size());
    const std::optional<double> since =
        c.clockedIn ? std::optional(queued().last().at) : std::nullopt;
    const Shown newDay{c.clockedIn, since, c.clockedIn ? std::optional(u"Docs"_s) : std::nullopt,
                       0, c.sessions};
    expectShown(model(), newDay);
    expectShown(restart(), newDay);
}

INSTANTIATE_TEST_SUITE_P(Offline, PastMidnight,
                         ::testing::Values(MidnightCase{"AClockOut", {false}, false, 0},
                                           MidnightCase{"AClockOutAndIn", {false, true}, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clocks in online; B signs in at the same desk; A comes back with the service out of
// reach (signed in again while today's status is lost, or restarted as the last one signed
// in) and clocks out offline; the replay books that clock-out. Each person's day is kept
// apart: B's sign-in shows B's day and leaves A's kept.
class Colleague : public ::testing::TestWithParam<bool> {};

TEST_P(Colleague, APersonsDayIsKeptApartFromTheirColleagues) {
    const bool signsInAgain = GetParam();
    modeltest::clearSharedCookies();
    timeservice::SeedUser other = timeservice::testing::demoUser();
    other.email = u"lee@tallyworth.test"_s;
    timeservice::testing::TestServer server({timeservice::testing::demoUser(), other});
    const timeservice::SeedUser& a = server.users()[0];
    const timeservice::SeedUser& b = server.users()[1];
    modeltest::ModelWorld world(server.baseURL());
    world.open().setRetryBackoff(1h, 1h);
    wxtest::run(world.model().signIn(a.email, a.password));
    world.model().setTask(u"Docs"_s);
    wxtest::run(world.model().clockIn());
    ASSERT_TRUE(world.model().isClockedIn());

    wxtest::run(world.model().signIn(b.email, b.password));
    EXPECT_FALSE(world.model().isClockedIn());
    EXPECT_EQ(world.model().sessions(), 0);

    if (signsInAgain) {
        server.planFault(timeservice::testing::PlannedFault::drop(u"api/attendance/today"_s, 10));
        wxtest::run(world.model().signIn(a.email, a.password));
        server.stop();
    } else {
        server.stop();
        world.defaults().set(tallyworth::caches::encodeProfile({a.email, a.email, {}, {}, false}),
                             tallyworth::caches::profileKey);
    }
    TimeStore& model = world.open();
    model.setRetryBackoff(1h, 1h);
    ASSERT_TRUE(model.isClockedIn()) << "A's open session, as kept for A";
    EXPECT_EQ(model.sessions(), 1);
    wxtest::run(model.clockOut());
    EXPECT_EQ(model.queuedCount(), 1);
    EXPECT_FALSE(model.isClockedIn());

    server.start();
    server.clearFaults();
    wxtest::run(model.signIn(a.email, a.password));
    ASSERT_TRUE(wxtest::waitUntil([&] { return !model.isReplaying() && model.queuedCount() == 0; }));
    const QList<WorkSession> sessions = modeltest::workSessions(server);
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].email, a.email);
    EXPECT_TRUE(sessions[0].clockOut);
    EXPECT_EQ(model.refusedCount(), 0);
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_FALSE(model.isClockedIn());
    EXPECT_TRUE(modeltest::outboxEntries(world.database()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(AComesBack, Colleague, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "SignedInAgainWhileTodayIsLost" : "RestartedAsLastSignedIn");
});
