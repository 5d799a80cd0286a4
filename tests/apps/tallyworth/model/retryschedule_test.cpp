#include "tallyworth/model/retryschedule.h"

#include "wxtest/async.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using tallyworth::RetrySchedule;

namespace {

// Each wait is the step jittered to three quarters to five quarters of it.
void expectWaitAround(const RetrySchedule& schedule, std::chrono::milliseconds step) {
    EXPECT_TRUE(schedule.isScheduled());
    EXPECT_GE(schedule.lastWait(), step * 3 / 4);
    EXPECT_LE(schedule.lastWait(), step * 5 / 4);
}

TEST(RetrySchedule, DoublesUpToTheLongestWait) {
    RetrySchedule schedule([] {});
    schedule.setBackoff(1000ms, 4000ms);
    for (const auto step : {1000ms, 2000ms, 4000ms, 4000ms}) {
        schedule.schedule();
        expectWaitAround(schedule, step);
    }
}

TEST(RetrySchedule, ResetStopsTheTimerAndStartsOverAtTheFirstWait) {
    RetrySchedule schedule([] {});
    schedule.setBackoff(1000ms, 8000ms);
    schedule.schedule();
    schedule.schedule();
    schedule.reset();
    EXPECT_FALSE(schedule.isScheduled());
    schedule.schedule();
    expectWaitAround(schedule, 1000ms);
}

TEST(RetrySchedule, ALongestShorterThanTheFirstKeepsTheFirst) {
    RetrySchedule schedule([] {});
    schedule.setBackoff(2000ms, 10ms);
    schedule.schedule();
    schedule.schedule();
    expectWaitAround(schedule, 2000ms);
}

TEST(RetrySchedule, RetriesOnceWhenTheWaitEnds) {
    int retries = 0;
    RetrySchedule schedule([&retries] { ++retries; });
    schedule.setBackoff(20ms, 20ms);
    QElapsedTimer clock;
    clock.start();
    schedule.schedule();
    const std::chrono::milliseconds wait = schedule.lastWait();
    ASSERT_TRUE(wxtest::waitUntil([&] { return retries > 0; }));
    // Not before the wait ends (a coarse timer may fire up to 5 % early).
    EXPECT_GE(clock.elapsed(), wait.count() * 95 / 100);
    EXPECT_FALSE(schedule.isScheduled());
    // Ten waits later it has not retried again.
    QTest::qWait(int(wait.count() * 10));
    EXPECT_EQ(retries, 1);
}

} // namespace
