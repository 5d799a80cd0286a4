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

// One day's inputs and what they mean at the moment 10000 s after the epoch.
struct TodayCase {
    const char* name;
    std::optional<ServerPunch> openPunch;
    std::optional<PunchEvent> lastQueued;
    qint64 dayMinutes;
    bool clockedIn;
    double workedSeconds;
};

void PrintTo(const TodayCase& today, std::ostream* out) {
    *out << today.name;
}

class TodayStateCases : public testing::TestWithParam<TodayCase> {};

TEST_P(TodayStateCases, SaysWhetherClockedInAndHowLongWorked) {
    const TodayCase& today = GetParam();
    TodayState state;
    state.setOpenPunch(today.openPunch);
    state.setLastQueuedPunch(today.lastQueued);
    state.setDayMinutes(today.dayMinutes);
    EXPECT_EQ(state.isClockedIn(), today.clockedIn);
    EXPECT_DOUBLE_EQ(state.workedToday(at(10000)), today.workedSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Today, TodayStateCases,
    testing::Values(TodayCase{"NothingOpen", std::nullopt, std::nullopt, 30, false, 1800},
                    TodayCase{"OpenPunchRuns", openSince(9000), std::nullopt, 30, true, 2800},
                    TodayCase{"QueuedClockInRuns", std::nullopt, queued("in", 9400), 0, true, 600},
                    TodayCase{"QueuedClockOutEndsTheOpenPunch", openSince(9000),
                              queued("out", 9100), 0, false, 100},
                    TodayCase{"OpenPunchStartsTheRunningPartBeforeAQueuedClockIn", openSince(9000),
                              queued("in", 9500), 1, true, 1060},
                    TodayCase{"StartInTheFutureAddsNothing", openSince(20000), std::nullopt, 2,
                              true, 120},
                    TodayCase{"HugeMinuteCountDoesNotOverflow", std::nullopt, std::nullopt,
                              std::numeric_limits<qint64>::max(), false,
                              double(std::numeric_limits<qint64>::max()) * 60.0}),
    [](const testing::TestParamInfo<TodayCase>& info) { return std::string(info.param.name); });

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
    state.setOpenPunch(openSince(100));
    state.setLastQueuedPunch(queued("out", 200));
    EXPECT_FALSE(state.isClockedIn());
    state.setLastQueuedPunch(std::nullopt);
    EXPECT_TRUE(state.isClockedIn());
}

} // namespace
