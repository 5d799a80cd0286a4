#include "tallyworth/model/todaystate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using tallyworth::PunchEvent;
using tallyworth::ServerPunch;
using tallyworth::TodayState;

namespace {

const QDate day(2026, 12, 17);

ServerPunch openSince(double clockIn) {
    ServerPunch punch;
    punch.id = 7;
    punch.clockIn = clockIn;
    punch.status = u"open"_s;
    return punch;
}

PunchEvent queued(const char* direction, double at) {
    PunchEvent event;
    event.eventId = u"E"_s;
    event.direction = QString::fromLatin1(direction);
    event.at = at;
    return event;
}

wx::Date at(double seconds) {
    return wx::Date(std::chrono::milliseconds(qint64(seconds * 1000)));
}

PunchEvent queuedIn(double at, const char* task) {
    PunchEvent event = queued("in", at);
    event.task = QString::fromLatin1(task);
    return event;
}

// One day's inputs (the service's answer, then the punches queued since, in order) and what
// they mean at the moment 10000 s after the epoch.
struct TodayCase {
    const char* name;
    std::optional<ServerPunch> openPunch;
    QList<PunchEvent> queuedSince;
    qint64 dayMinutes;
    bool clockedIn;
    double workedSeconds;
    qint64 sessions;
    // The open session shown: its start, or none.
    std::optional<double> shownSince;
};

void PrintTo(const TodayCase& today, std::ostream* out) {
    *out << today.name;
}

class TodayStateCases : public testing::TestWithParam<TodayCase> {};

TEST_P(TodayStateCases, SaysWhetherClockedInHowLongWorkedAndHowManySessions) {
    const TodayCase& today = GetParam();
    TodayState state;
    state.takeAnswer(today.openPunch, today.dayMinutes, 2, day);
    for (const PunchEvent& punch : today.queuedSince)
        state.countQueued(punch, day);
    state.setLastQueuedPunch(today.queuedSince.isEmpty() ? std::nullopt
                                                         : std::optional(today.queuedSince.last()));
    EXPECT_EQ(state.isClockedIn(), today.clockedIn);
    EXPECT_DOUBLE_EQ(state.workedToday(at(10000)), today.workedSeconds);
    EXPECT_EQ(state.sessionCount(), today.sessions);
    const std::optional<ServerPunch> shown = state.shownOpenPunch();
    EXPECT_EQ(shown ? std::optional(shown->clockIn) : std::nullopt, today.shownSince);
}

INSTANTIATE_TEST_SUITE_P(
    Today, TodayStateCases,
    testing::Values(
        TodayCase{"NothingOpen", std::nullopt, {}, 30, false, 1800, 2, std::nullopt},
        TodayCase{"OpenPunchRuns", openSince(9000), {}, 30, true, 2800, 2, 9000},
        TodayCase{"QueuedClockInRuns", std::nullopt, {queued("in", 9400)}, 0, true, 600, 3, 9400},
        TodayCase{"QueuedClockOutClosesTheOpenPunch", openSince(9000), {queued("out", 9100)}, 0,
                  false, 100, 2, std::nullopt},
        // On shift, then out, a break and in again, all queued: the break is not worked and
        // the new session is the one open.
        TodayCase{"ABreakBetweenQueuedPunchesIsNotWorked",
                  openSince(9000),
                  {queued("out", 9100), queuedIn(9400, "Ops offline task")},
                  1,
                  true,
                  60 + 100 + 600,
                  3,
                  9400},
        TodayCase{"WholeSessionsQueuedAddUp",
                  std::nullopt,
                  {queued("in", 9000), queued("out", 9200), queued("in", 9500),
                   queued("out", 9600)},
                  0,
                  false,
                  300,
                  4,
                  std::nullopt},
        TodayCase{"StartInTheFutureAddsNothing", openSince(20000), {}, 2, true, 120, 2, 20000},
        TodayCase{"HugeMinuteCountDoesNotOverflow", std::nullopt, {},
                  std::numeric_limits<qint64>::max(), false,
                  double(std::numeric_limits<qint64>::max()) * 60.0, 2, std::nullopt}),
    [](const testing::TestParamInfo<TodayCase>& info) { return std::string(info.param.name); });

// The open session shown for a queued clock-in is that punch: its task and start.
TEST(TodayState, AQueuedClockInIsTheOpenSessionShown) {
    TodayState state;
    state.takeAnswer(openSince(9000), 0, 1, day);
    const PunchEvent in = queuedIn(9400, "Ops offline task");
    state.setLastQueuedPunch(in);
    const std::optional<ServerPunch> shown = state.shownOpenPunch();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->task, u"Ops offline task"_s);
    EXPECT_EQ(shown->status, u"open"_s);
    EXPECT_EQ(state.openPunch()->id, 7) << "the service's open punch stays as it told";
}

// A new answer holds the punches sent before it: what was counted on top is dropped.
TEST(TodayState, AnAnswerStartsTheCountOfQueuedPunchesAfresh) {
    TodayState state;
    state.takeAnswer(std::nullopt, 0, 1, day);
    state.countQueued(queued("in", 9000), day);
    ASSERT_EQ(state.sessionCount(), 2);
    state.takeAnswer(openSince(9000), 0, 2, day);
    EXPECT_EQ(state.sessionCount(), 2);
    EXPECT_DOUBLE_EQ(state.workedToday(at(10000)), 1000);
}

// Yesterday's booked minutes and sessions are not today's: a punch counted on a later date
// starts from the open session alone, whose time still counts as worked.
TEST(TodayState, APunchCountedOnALaterDateStartsTheDayFromTheOpenSession) {
    TodayState state;
    state.takeAnswer(openSince(9000), 95, 3, day);
    state.countQueued(queued("in", 9100), day); // same day: counted on top
    ASSERT_EQ(state.sessionCount(), 4);

    state.countQueued(queued("out", 9600), day.addDays(1));
    state.setLastQueuedPunch(queued("out", 9600));
    EXPECT_EQ(state.date(), day.addDays(1));
    EXPECT_EQ(state.dayMinutes(), 0);
    EXPECT_EQ(state.sessionCount(), 0);
    EXPECT_DOUBLE_EQ(state.workedToday(at(10000)), 500);
}

TEST(TodayState, OnlyAQueuedClockInIsTheQueuedOpenEvent) {
    TodayState state;
    state.setLastQueuedPunch(queued("in", 5));
    ASSERT_TRUE(state.queuedOpenEvent());
    EXPECT_EQ(state.queuedOpenEvent()->at, 5);

    state.setLastQueuedPunch(queued("out", 6));
    EXPECT_EQ(state.queuedOpenEvent(), std::nullopt);
    ASSERT_TRUE(state.lastQueuedPunch());
    EXPECT_EQ(state.lastQueuedPunch()->direction, u"out"_s);

    state.setLastQueuedPunch(std::nullopt);
    EXPECT_EQ(state.queuedOpenEvent(), std::nullopt);
    EXPECT_EQ(state.lastQueuedPunch(), std::nullopt);
}

TEST(TodayState, SentPunchesHandTheSayBackToTheOpenPunch) {
    TodayState state;
    state.takeAnswer(openSince(100), 0, 1, day);
    state.setLastQueuedPunch(queued("out", 200));
    EXPECT_FALSE(state.isClockedIn());
    state.setLastQueuedPunch(std::nullopt);
    EXPECT_TRUE(state.isClockedIn());
}

// The latest moment the service stamped is kept whatever answer told it, and never goes
// back: a punch queued later is stamped no earlier (the learnt offset may be a little off).
TEST(TodayState, TheLatestMomentTheServiceStampedIsKept) {
    ServerPunch closed = openSince(9000);
    closed.status = u"closed"_s;
    closed.clockOut = 9600;

    TodayState state;
    EXPECT_EQ(state.latestServiceStamp(), std::nullopt);
    state.takeAnswer(closed, 10, 1, day);
    EXPECT_EQ(state.latestServiceStamp(), 9600);
    EXPECT_EQ(state.openPunch(), std::nullopt) << "a closed punch is no open session";

    state.takePunch(openSince(9700));
    EXPECT_EQ(state.latestServiceStamp(), 9700);
    EXPECT_TRUE(state.isClockedIn());

    // An older answer arriving late does not move it back.
    state.takeAnswer(openSince(9000), 0, 1, day);
    EXPECT_EQ(state.latestServiceStamp(), 9700);
    state.takePunch(closed);
    EXPECT_EQ(state.latestServiceStamp(), 9700);
    EXPECT_FALSE(state.isClockedIn());
}

} // namespace
